// A program for the program-start tests: writes the show-window flag and value it was started
// with, and the arguments it got, one per line, to the file its first argument names. Named
// explorer.exe beside acctcheck.exe (the wine tests), it cannot be given that argument: it then
// writes to the file SHOW_PROBE_OUT names and reports every argument.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return 2;
  wchar_t fromEnvironment[MAX_PATH] = {};
  const bool named = GetEnvironmentVariableW(L"SHOW_PROBE_OUT", fromEnvironment, MAX_PATH) > 0;
  if (!named && count < 2) return 2;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  // Written under another name first, so the test never reads half a file.
  std::wstring path = named ? fromEnvironment : arguments[1];
  std::wstring partial = path + L".part";
  FILE* out = _wfopen(partial.c_str(), L"wb");
  if (!out) return 3;
  std::fprintf(out, "%d %u\n", (startup.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0,
               static_cast<unsigned>(startup.wShowWindow));
  for (int i = named ? 1 : 2; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, utf8.data(), size, nullptr, nullptr);
    std::fprintf(out, "%s\n", utf8.c_str());
  }
  std::fclose(out);
  MoveFileW(partial.c_str(), path.c_str());
  LocalFree(arguments);
  return 0;
}
