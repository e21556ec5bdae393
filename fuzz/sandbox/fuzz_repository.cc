// A repository folder from arbitrary bytes: the input is cut at lines "=====" into the files
// structures/a.json, tables/a.json, functions/a.json and answers/a.json, so that entries of one
// file can refer to another's. The loader either accepts the folder, and then everything it
// holds is consistent, or throws LoadError naming a file for every problem.
#include <vxsandbox/repository.h>
#include <vxsandbox/table_query.h>

#include "fuzz_input_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kFiles[] = {"structures/a.json", "tables/a.json", "functions/a.json", "answers/a.json"};

void CheckForm(const vxsandbox::Structure& s, bool unicode) {
  const vxsandbox::RecordForm& form = s.form(unicode);
  if (form.fields.size() != s.fields().size()) std::abort();
  uint32_t end = 0;
  for (const vxsandbox::Placement& p : form.fields) {
    if (p.offset < end) std::abort();
    end = p.offset + p.length;
  }
  if (end > form.length) std::abort();
}

void CheckRepository(const vxsandbox::Repository& repo) {
  for (const auto& [name, s] : repo.structures()) {
    if (name != s->name() || s->fields().empty()) std::abort();
    CheckForm(*s, false);
    CheckForm(*s, true);
    if (s->layout()->length() != s->form(false).length) std::abort();
  }
  for (const auto& [name, table] : repo.tables()) {
    if (table.structure != repo.FindStructure(name)) std::abort();
    const auto& fields = table.structure->fields();
    for (const auto& row : table.rows) {
      if (row.size() != fields.size()) std::abort();
      // Every stored value fills exactly its width in RFC_READ_TABLE's row text.
      for (size_t i = 0; i < fields.size(); ++i)
        if (vxsandbox::FormatValue(fields[i], row[i]).size() != vxsandbox::OutputWidth(fields[i])) std::abort();
    }
  }
  for (const auto& [name, fm] : repo.functions()) {
    const vxsandbox::FunctionGroup* group = repo.FindGroup(fm.group);
    if (!group) std::abort();
    for (const vxsandbox::ParamDef& p : fm.params) {
      bool complex = p.cls == vxsandbox::ParamClass::kTables || p.structure;
      if (complex && (!p.structure || !p.StructureFor(740) || !p.StructureFor(0))) std::abort();
    }
    if (fm.answer)
      for (const vxsandbox::DeclaredValue& v : *fm.answer) {
        const vxsandbox::ParamDef* p = fm.FindParam(v.param);
        if (!p || (p->cls != vxsandbox::ParamClass::kExport && p->cls != vxsandbox::ParamClass::kTables)) std::abort();
        if (!p->IsScalar() && p->cls != vxsandbox::ParamClass::kTables && v.rows.size() != 1) std::abort();
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const FuzzFolder& folder = FuzzFolder::Get();
  size_t start = 0;
  for (const char* name : kFiles) {
    if (start > text.size()) {
      folder.Remove(name);
      continue;
    }
    size_t end = text.find("\n=====\n", start);
    if (end == std::string_view::npos) end = text.size();
    folder.Write(name, text.substr(start, end - start));
    start = end + 7;
  }

  try {
    CheckRepository(*vxsandbox::Repository::Load(folder.path()));
  } catch (const vxsandbox::LoadError& e) {
    if (e.problems().empty()) std::abort();
    for (const vxsandbox::LoadProblem& p : e.problems()) {
      bool known = false;
      for (const char* name : kFiles) known = known || p.file == name;
      if (!known || p.message.empty()) std::abort();
    }
  }
  return 0;
}
