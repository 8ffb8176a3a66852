#pragma once
// Paths under Linux's /proc, for the tests that read it: every /proc read of
// the tests goes through proc_path(). A system without /proc has none of
// them, so ctest labels those tests linux-proc where it declares them (each
// tests/*/CMakeLists.txt), for a run standing for such a system to leave
// them out, and gives every other test LEXVOCAB_TEST_WITHOUT_PROC: there a
// read of /proc fails the test, so a new one cannot go without its label.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline std::string proc_path(const std::string& under_proc) {
  if (std::getenv("LEXVOCAB_TEST_WITHOUT_PROC") != nullptr)
    ADD_FAILURE() << "this test reads /proc/" << under_proc
                  << " but has no linux-proc label: list it where its CMakeLists.txt declares the tests";
  return "/proc/" + under_proc;
}
