// The foundation tests' name for the shared scratch folder (tests/support/scratch_folder.h).
#ifndef TESTS_FOUNDATION_TEMPDIR_H
#define TESTS_FOUNDATION_TEMPDIR_H

#include <string>

#include "../support/scratch_folder.h"

class TempDir : public vxtest::ScratchFolder {
public:
    TempDir() : vxtest::ScratchFolder("wqf-test") {}
    std::string write(const std::string& name, const std::string& content) const {
        return Write(name, content).string();
    }
};

#endif  // TESTS_FOUNDATION_TEMPDIR_H
