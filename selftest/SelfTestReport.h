// The self-test's report: one line per section and per check, kept in memory and rewritten whole
// to the report file after every line, so the file always shows what has run so far.
#pragma once

#include <string>
#include <vector>

extern std::wstring gSelfTestReport;      // the whole report so far; lines are only appended
extern std::wstring gSelfTestReportPath;  // the report file; empty until the cases set it
extern int gSelfTestFailures;             // failed checks
extern std::vector<std::wstring> gSelfTestSkipped;  // names of the checks that could not run here

// The line texts, CR LF included.
std::wstring SelfTestSectionLine(const std::wstring& title);
std::wstring SelfTestResultLine(bool passed, const std::wstring& name, const std::wstring& detail);
// A check that could not run on this machine: "跳过  " + name + the detail in full-width parentheses.
std::wstring SelfTestSkippedLine(const std::wstring& name, const std::wstring& detail);
// The closing summary: an empty line, then "全部通过" or "有 N 项失败"; when checks were skipped,
// "没有失败" or "有 N 项失败", then "，跳过 K 项：" and their names joined by "、".
std::wstring SelfTestSummary(int failures, const std::vector<std::wstring>& skipped = {});

void AddSelfTestSection(const std::wstring& title);
void AddSelfTestResult(bool passed, const std::wstring& name, const std::wstring& detail);
// A check that did not run: its line, its name kept for the summary; it counts as no failure.
void AddSelfTestSkipped(const std::wstring& name, const std::wstring& detail);
// Rewrites the report file (UTF-8 with a byte-order mark) with read sharing; false when the whole
// report did not reach it (the next line's rewrite, and the closing one, try again).
bool WriteSelfTestReport();
// The bytes of a report file: EF BB BF and the text in UTF-8.
std::string SelfTestReportBytes(const std::wstring& text);

// The cases (SelfTestCases.cpp), run on the self-test thread.
void RunSelfTestCases(const std::wstring& folder);
// What the self-test thread runs: RunSelfTestCases; tests replace it.
extern void (*gSelfTestCases)(const std::wstring& folder);
// The body of the self-test thread: the cases in the multithreaded apartment, a standard
// exception turned into the failed check "异常".
void SelfTestThreadMain(const std::wstring& folder);
// True once a step of the run was abandoned at its time limit: its thread may still hold the
// worker, so the process must not wait for the worker to stop.
bool SelfTestStepAbandoned();
