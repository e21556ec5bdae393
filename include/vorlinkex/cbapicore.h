// The library's process-wide settings: read once from the configuration file and the environment.
#ifndef VORLINKEX_CBAPICORE_H
#define VORLINKEX_CBAPICORE_H

#include <rfc/rfc.h>

#include <vorlinkex/vorlinkex_export.h>

// Relative to the working directory.
#define CBAPI_CONFIGURATION_FILE "../configuration/vorlinkex.config.xml"

class VORLINKEX_API CBapiCore {
public:
    // The core of the process, constructed by the first call (exactly once, also when threads race).
    static CBapiCore* GetInstance();

    virtual ~CBapiCore();

    CBapiCore(const CBapiCore&) = delete;
    CBapiCore& operator=(const CBapiCore&) = delete;

    unsigned GetMaxWaitTime() const { return m_nMaxWaitTime; }  // msec
    int GetTimeKeeperLevel() const { return m_nTimeKeeperLevel; }
    int GetAbapDebug() const { return m_bAbapDebug; }
    int IsRfcEnvInstalled() const { return m_pRfcEnv != NULL ? 1 : 0; }
    int GetCheckConnection() const { return m_bCheckConnection; }
    int GetSSOSupport() const { return m_bSSOSupport; }

    // Pause in msec before poll number round (from 0) of an asynchronous call.
    unsigned GetWaitTime(unsigned round) const;

    // Installed in the RFC library; writes the last RFC error to the trace.
    static void RfcErrorHandler(const char* operation);

private:
    friend class CBapiAllocation;
    CBapiCore();

    int ReadConfiguration();
    int TraceGlobalParameters(int envUsed);
    void InstallRfcErrorHandler();

    unsigned m_nMaxWaitTime;
    int m_nTimeKeeperLevel;
    int m_bAbapDebug;
    RFC_ENV* m_pRfcEnv;
    int m_bCheckConnection;
    int m_bSSOSupport;
};

#endif  // VORLINKEX_CBAPICORE_H
