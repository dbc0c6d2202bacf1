// A command's table of errors (NAME/errors.txt, included as NAME_errors.hpp)
// held against what its host test's calls raised: every error raised is an
// entry of the table, and, in a run of every case, each entry was raised by
// some case.  So a message spelled otherwise in the source, an error the
// source no longer raises and one it raises anew all fail the test.
#ifndef TESTS_ERROR_TABLE_HPP
#define TESTS_ERROR_TABLE_HPP

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>

#include "client.hpp"

namespace error_table {

// Whether text is format with a whole number in place of each %d.
inline bool matches(const char *format, const char *text)
{
    while (*format) {
        if (format[0] == '%' && format[1] == 'd') {
            if (*text == '-') text++;
            if (!isdigit((unsigned char)*text)) return false;
            while (isdigit((unsigned char)*text)) text++;
            format += 2;
        } else if (*format++ != *text++) {
            return false;
        }
    }
    return *text == '\0';
}

// The message of an entry whose format holds %d, with the numbers given.
inline std::string filled(const char *format, ...)
{
    char text[256];
    va_list numbers;
    va_start(numbers, format);
    std::vsnprintf(text, sizeof text, format, numbers);
    va_end(numbers);
    return text;
}

template <class Entry> class Check : public ::testing::Environment {
  public:
    Check(const char *command, const Entry *table, size_t count)
        : command_(command), table_(table), count_(count)
    {
    }
    void SetUp() override { standin::record_errors(); }
    void TearDown() override
    {
        const auto &raised = standin::raised_errors();
        std::set<std::string> unknown;
        for (const standin::Raised &r : raised) {
            bool known = false;
            for (size_t k = 0; k < count_; k++)
                known = known ||
                        (r.id == table_[k].id && matches(table_[k].message, r.message.c_str()));
            if (!known) unknown.insert("\"" + r.id + "\" \"" + r.message + "\"");
        }
        for (const std::string &u : unknown)
            ADD_FAILURE() << command_ << " raised an error that " << command_
                          << "/errors.txt does not hold: " << u;
        // Where a case was left out or skipped (a filter, a 32-bit host) an
        // entry may go unraised.
        const ::testing::UnitTest &run = *::testing::UnitTest::GetInstance();
        if (run.test_to_run_count() != run.total_test_count() || run.skipped_test_count() > 0) {
            std::printf("[ errors   ] %s: not every case ran, no check that each of %s/errors.txt "
                        "is raised\n",
                        command_, command_);
            return;
        }
        size_t unseen = 0;
        for (size_t k = 0; k < count_; k++) {
            bool seen = false;
            for (const standin::Raised &r : raised)
                seen =
                    seen || (r.id == table_[k].id && matches(table_[k].message, r.message.c_str()));
            if (!seen)
                ADD_FAILURE() << "no case raises " << table_[k].name << " of " << command_
                              << "/errors.txt: \"" << table_[k].message << "\"";
            unseen += !seen;
        }
        if (unseen == 0 && unknown.empty())
            std::printf("[ errors   ] %s: %zu errors raised, each of the %zu of %s/errors.txt\n",
                        command_, raised.size(), count_, command_);
    }

  private:
    const char *command_;
    const Entry *table_;
    size_t count_;
};

// Registers the check of a command's table, for the end of the run.
template <class Entry, size_t N>
::testing::Environment *hold(const char *command, const Entry (&table)[N])
{
    return ::testing::AddGlobalTestEnvironment(new Check<Entry>(command, table, N));
}

}   // namespace error_table

#endif
