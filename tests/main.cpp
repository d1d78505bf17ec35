// The test binaries' main: GoogleTest's own, except that a run in which every test it ran skipped
// (the window tests without a display) exits with 77, which CTest reports as skipped, not passed.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (failed == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count()) {
        return 77;
    }
    return failed;
}
