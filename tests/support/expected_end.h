#pragma once
// The checks of how a child ended, for every test that runs one: an exit
// with a status, or a kill by a signal, and in words what happened instead.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "exit_status.h"

inline testing::AssertionResult exited_with(const std::optional<ExitStatus>& status, int code) {
  if (!status) return testing::AssertionFailure() << "still running, expected exit status " << code;
  if (status->exited_with(code)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << status->describe() << ", expected exit status " << code;
}

inline testing::AssertionResult killed_by(const std::optional<ExitStatus>& status, int sig) {
  if (status && status->killed_by(sig)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << (status ? status->describe() : "still running")
                                     << ", expected to be killed by signal " << sig << " (" << strsignal(sig) << ")";
}
