// The test main: the tests run in the terminal's own time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
#if defined(_WIN32)
    _putenv_s("TZ", "CST-8");
    _tzset();
#else
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
