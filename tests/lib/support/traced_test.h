// A test whose steps trace at level 10, back at level 1 after it; Trace() is what they wrote since
// the last look.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_TRACED_TEST_H
#define VORLINKEX_TESTS_LIB_SUPPORT_TRACED_TEST_H

#include <string>

#include <gtest/gtest.h>

#include "trace_capture.h"

namespace vxtest {

class TracedTest : public testing::Test {
protected:
    void SetUp() override { m_trace = &TraceCapture::At(10); }
    void TearDown() override { TraceCapture::At(1); }
    std::string Trace() { return m_trace->Take(); }

    TraceCapture* m_trace = nullptr;
};

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_TRACED_TEST_H
