// temp_dir.h - the sandbox tests' scratch folder and where the sandbox's sources are.
#ifndef VXSANDBOX_TESTS_TEMP_DIR_H
#define VXSANDBOX_TESTS_TEMP_DIR_H

#include <filesystem>

#include "../support/scratch_folder.h"

// The shared scratch folder (tests/support/scratch_folder.h).
class TempDir : public vxtest::ScratchFolder {
 public:
  TempDir() : vxtest::ScratchFolder("vxsandbox-test") {}
};

inline std::filesystem::path SourceSandbox() { return VXSANDBOX_SOURCE_DIR; }

#endif
