// Windows command lines as the program start composes them: each argument must come back whole
// from the C run-time's splitting. On Windows (wine) the real CommandLineToArgvW checks it too.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform {
namespace {

struct QuoteCase {
  const char* name;
  std::string argument;
  std::string quoted;
  friend void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }
};

const QuoteCase kQuoteCases[] = {
    {"PlainAddress", "https://support.example.com/help?id=1&x=2", "https://support.example.com/help?id=1&x=2"},
    {"Empty", "", "\"\""},
    {"Blank", "a b", "\"a b\""},
    {"Tab", "a\tb", "\"a\tb\""},
    {"Quote", "a\"b", "\"a\\\"b\""},
    {"BackslashesAlone", "C:\\dir\\file", "C:\\dir\\file"},
    {"BackslashesBeforeQuote", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
    {"TrailingBackslashWithBlank", "a b\\", "\"a b\\\\\""},
    {"Chinese", "支持 中心", "\"支持 中心\""},
};

class QuoteWindowsArgumentTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgumentTest, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(quoteWindowsArgument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuoteWindowsArgumentTest, testing::ValuesIn(kQuoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExplorerCommandLineTest, ExplorerOneBlankThenTheAddress) {
  EXPECT_EQ(explorerCommandLine("https://support.example.com/"), "explorer https://support.example.com/");
  EXPECT_EQ(explorerCommandLine("https://example.com/a b"), "explorer \"https://example.com/a b\"");
}

#ifdef _WIN32
std::wstring Widen(const std::string& utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

TEST_P(QuoteWindowsArgumentTest, CommandLineToArgvGivesItBack) {
  // The first argument is read by other rules (a program path), so the case goes second.
  std::wstring line = Widen(windowsCommandLine({"explorer", GetParam().argument}));
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(arguments, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::wstring(arguments[0]), L"explorer");
  EXPECT_EQ(std::wstring(arguments[1]), Widen(GetParam().argument));
  LocalFree(arguments);
}
#endif

}  // namespace
}  // namespace platform
