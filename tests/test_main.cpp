// The main of every GoogleTest program here.
//
// Skips: a test that cannot run on this machine (a port held by another program, a tool
// missing) says why with GTEST_SKIP(), and ctest shows it as skipped. Under CI (CI=true) the
// set-up provides everything, so a skip there is a fault of the set-up or the test: it is
// reported as a failure instead of passing unseen (ctest takes "[  SKIPPED ]" in the output
// as a skip whatever the exit status, so under CI that line is not printed). The package test
// and the browser runner keep the same rule, and scripts/test ends with the count of skipped
// tests, which must be zero under CI.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using testing::TestEventListener;

// The default printer, but a skipped test is reported as failed.
class SkipsFail final : public TestEventListener {
  public:
    explicit SkipsFail(TestEventListener* printer) : printer_(printer) {}

    void OnTestProgramStart(const testing::UnitTest& u) override {
        printer_->OnTestProgramStart(u);
    }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override {
        printer_->OnTestIterationStart(u, i);
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
        printer_->OnEnvironmentsSetUpStart(u);
    }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override {
        printer_->OnEnvironmentsSetUpEnd(u);
    }
    void OnTestSuiteStart(const testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
    void OnTestStart(const testing::TestInfo& t) override { printer_->OnTestStart(t); }
    void OnTestPartResult(const testing::TestPartResult& r) override {
        printer_->OnTestPartResult(r);
    }
    void OnTestEnd(const testing::TestInfo& t) override {
        if (!t.result()->Skipped()) return printer_->OnTestEnd(t);
        std::printf("[  FAILED  ] %s.%s: skipped under CI (CI=true), which provides everything\n",
                    t.test_suite_name(), t.name());
        std::fflush(stdout);
    }
    void OnTestSuiteEnd(const testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    // The printer of this GoogleTest version still writes suites under their old name.
    void OnTestCaseStart(const testing::TestCase& s) override {
        printer_->OnTestCaseStart(s);
    }
    void OnTestCaseEnd(const testing::TestCase& s) override {
        printer_->OnTestCaseEnd(s);
    }
#endif
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
        printer_->OnEnvironmentsTearDownStart(u);
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
        printer_->OnEnvironmentsTearDownEnd(u);
    }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
        if (u.skipped_test_count() == 0) return printer_->OnTestIterationEnd(u, i);
        std::printf("[  FAILED  ] %d test(s) skipped under CI\n", u.skipped_test_count());
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const testing::UnitTest& u) override {
        printer_->OnTestProgramEnd(u);
    }

  private:
    std::unique_ptr<TestEventListener> printer_;
};

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const bool ci = under_ci();
    if (ci) {
        auto& listeners = testing::UnitTest::GetInstance()->listeners();
        listeners.Append(new SkipsFail(listeners.Release(listeners.default_result_printer())));
    }
    const int failed = RUN_ALL_TESTS();
    if (ci && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return 1;
    return failed;
}
