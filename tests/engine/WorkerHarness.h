// A running worker posting to a hidden window of the test thread, and waiting for its messages.
#pragma once

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <memory>
#include <string>

#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"

class WorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Waits up to timeoutMs for a message of this number to the test window; false on time-out.
  // The deadline only ends a hung wait: a loaded machine may take well over 20 s to open the
  // largest fixtures, so it is generous.
  static bool WaitForMessage(UINT message, MSG& out, DWORD timeoutMs = 120000);
  // True when no message of this number arrives within ms.
  static bool NoMessageWithin(UINT message, DWORD ms);
  // Queues the request and returns its result (null on time-out).
  static std::unique_ptr<LoadResult> OpenAndWait(OpenRequest request);
  static std::unique_ptr<LoadResult> OpenPaths(const std::vector<std::wstring>& paths);

  static std::wstring folder_;
};

// Writes bytes to folder\name and returns the path.
std::wstring WriteFixture(const std::wstring& folder, const std::wstring& name, const std::string& bytes);

std::string Narrow(const std::wstring& text);
