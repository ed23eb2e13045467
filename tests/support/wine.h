#pragma once

namespace testsupport {

// True when this Windows program runs under Wine rather than on Windows.
// Always false in the Linux build.
bool runningUnderWine();

// The ANSI code page that 8-bit file names and lstrcmpA use (1252 in an
// English Wine prefix). 0 in the Linux build.
unsigned ansiCodePage();

} // namespace testsupport
