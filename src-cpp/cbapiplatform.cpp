/*
 * Thin POSIX wrappers for the process id, local time, paths and notices; they keep no state of
 * their own.
 */
#include "cbapiplatform.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

long CBapiPlatform_ProcessId()
{
    return static_cast<long>(getpid());
}

bool CBapiPlatform_LocalTime(time_t t, struct tm* pTm)
{
    return localtime_r(&t, pTm) != NULL;
}

std::string CBapiPlatform_CTime()
{
    char szTime[64];
    time_t now = time(NULL);
    // ctime_r needs room for 26 bytes; on failure a bare newline keeps the result ending in one.
    if (ctime_r(&now, szTime) == NULL)
        return "\n";
    return szTime;
}

std::string CBapiPlatform_NativePath(const std::string& storedPath)
{
    std::string path(storedPath);
    for (char& ch : path) {
        if (ch == '\\')
            ch = '/';
    }
    return path;
}

bool CBapiPlatform_Exists(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a dangling link counts as missing, while a directory counts
    // as existing.
    return stat(path.c_str(), &info) == 0;
}

void CBapiPlatform_Notice(const std::string& line)
{
    const char* quiet = getenv("VORLINKEX_QUIET");
    if (quiet != NULL && strcmp(quiet, "1") == 0)
        return;
    std::string text = line + "\n";
    fputs(text.c_str(), stderr);
}
