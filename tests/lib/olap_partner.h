// The sandbox with its OLAP model, started in process, and catalogue functions called on it
// through the library. The model is also loaded here on its own, so that tests compute what the
// cells must hold from the fact rows themselves.
#ifndef VORLINKEX_TESTS_LIB_OLAP_PARTNER_H
#define VORLINKEX_TESTS_LIB_OLAP_PARTNER_H

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <rfc/rfc.h>
#include <vxsandbox/olap_model.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapireturn.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapitable.h>

namespace vxtest {

class OlapSandbox {
public:
    OlapSandbox()
    {
        std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig("/proc/self/exe");
        EXPECT_TRUE(file.has_value());
        m_config = vxsandbox::SandboxConfig::Load(*file);
        vxsandbox::SandboxOptions options;
        options.port = 0;
        m_sandbox.reset(new vxsandbox::Sandbox(m_config, options));
        m_sandbox->Start();
        m_model = vxsandbox::OlapModel::Load(m_config.repository / "olap");
    }
    ~OlapSandbox()
    {
        for (RFC_HANDLE h : m_handles)
            RfcClose(h);
        m_sandbox->Stop();
    }

    // A new connection: a session of its own, closed with the sandbox.
    RFC_HANDLE Open()
    {
        const std::string connect = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(m_sandbox->port()) +
            " CLIENT=001 USER=DEMO PASSWD=Welcome1 LANG=E";
        RFC_ERROR_INFO_EX error;
        RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
        EXPECT_NE(0u, h) << error.message;
        m_handles.push_back(h);
        return h;
    }

    const vxsandbox::OlapModel& model() const { return *m_model; }
    uint16_t port() const { return m_sandbox->port(); }

private:
    vxsandbox::SandboxConfig m_config;
    std::unique_ptr<vxsandbox::Sandbox> m_sandbox;
    std::unique_ptr<vxsandbox::OlapModel> m_model;
    std::vector<RFC_HANDLE> m_handles;
};

// One catalogue function on a connection: imports set by name, table rows appended by field,
// results read back as text.
class Bapi {
public:
    Bapi(FunctionType type, RFC_HANDLE h) : m_f(CreateFunctionClassFactory(type, h)) {}

    Bapi& Set(const char* name, const std::string& value)
    {
        WQFSmartPointer<CBapiImpExp> p = m_f->GetImportParam(name);
        EXPECT_TRUE(p) << name;
        if (p)
            static_cast<CBapiSimple*>(p.get())->Value() = value.c_str();
        return *this;
    }
    Bapi& Set(const char* name, int value)
    {
        WQFSmartPointer<CBapiImpExp> p = m_f->GetImportParam(name);
        EXPECT_TRUE(p) << name;
        if (p) {
            CBapiSimple* s = static_cast<CBapiSimple*>(p.get());
            if (s->GetType() == BTYPE_INT)
                s->Value() = value;
            else
                s->Value() = std::to_string(value).c_str();
        }
        return *this;
    }
    Bapi& Row(const char* table, std::initializer_list<std::pair<const char*, std::string>> fields)
    {
        WQFSmartPointer<CBapiTable> t = m_f->GetTableParam(table);
        t->SetAutoDelete(0);  // rows sent in a table the call would otherwise empty first
        void* row = t->AppendEmptyRow();
        for (const auto& [name, value] : fields)
            Field(*t, row, name) = value.c_str();
        return *this;
    }
    // The statement in rows of 75 characters, cut wherever the 75th falls.
    Bapi& Command(const std::string& text)
    {
        for (size_t i = 0; i < text.size(); i += 75)
            Row("COMMAND_TEXT", {{"LINE", text.substr(i, 75)}});
        return *this;
    }

    // Runs the call; the transport must work, whatever RETURN says.
    Bapi& Run()
    {
        char* exception = NULL;
        try {
            EXPECT_EQ(1, m_f->CallReceive(exception, 1)) << m_f->GetFunctionName();
        } catch (CBapiException& e) {
            ADD_FAILURE() << m_f->GetFunctionName() << ": " << e.GetRfcKey().c_str() << ": "
                          << e.GetRfcMessage().c_str();
        } catch (const char* text) {
            ADD_FAILURE() << m_f->GetFunctionName() << ": " << text;
        }
        return *this;
    }

    std::string Export(const char* name)
    {
        WQFSmartPointer<CBapiImpExp> p = m_f->GetExportParam(name);
        EXPECT_TRUE(p) << name;
        return p ? Text(static_cast<const char*>(static_cast<CBapiSimple*>(p.get())->Value())) : "";
    }
    size_t Rows(const char* table) { return m_f->GetTableParam(table)->GetRowCount(); }
    std::string Cell(const char* table, size_t row, const char* field)
    {
        WQFSmartPointer<CBapiTable> t = m_f->GetTableParam(table);
        return Text(static_cast<const char*>(Field(*t, t->Row(static_cast<int>(row)), field)));
    }
    long long Number(const char* table, size_t row, const char* field)
    {
        std::string text = Cell(table, row, field);
        return text.empty() ? 0 : std::stoll(text);
    }
    // One column of a table.
    std::vector<std::string> Column(const char* table, const char* field)
    {
        std::vector<std::string> values;
        for (size_t i = 0; i < Rows(table); ++i)
            values.push_back(Cell(table, i, field));
        return values;
    }

    std::string ReturnType() { return Text(m_f->GetFunctionReturnValue()->GetType().Cstr()); }
    std::string ReturnNumber() { return Text(m_f->GetFunctionReturnValue()->GetNumber().Cstr()); }
    std::string ReturnMessage() { return Text(m_f->GetFunctionReturnValue()->GetMessageV0().Cstr()); }

    CBapiFunction& function() { return *m_f; }

private:
    static std::string Text(const char* p) { return p == NULL ? std::string() : std::string(p); }

    // A typed view on one field of a row, found by name in the table's layout.
    static CBapiData Field(CBapiTable& t, void* row, const char* name)
    {
        const BAPIFIELDINFO* info = t.GetFieldInfo(name);
        EXPECT_TRUE(info != NULL) << name;
        CBapiData d;
        if (info != NULL)
            d.SetAttributes(static_cast<char*>(row) + info->nOffset, static_cast<BAPI_TYPE>(info->nType), info->nLength,
                            info->nDecimals);
        return d;
    }

    WQFSmartPointer<CBapiFunction> m_f;
};

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_OLAP_PARTNER_H
