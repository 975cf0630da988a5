#pragma once

// What the agent says before it starts: --help and --version, and the settings it cannot use.
namespace commandLine {

// With --help (-h) or --version among the arguments: prints the usage or the version, then the
// settings and where each comes from, and gives true with the exit code; nothing is started,
// no log line written. Other arguments are Qt's and are left alone.
bool answered(int argc, char** argv, int* exitCode);

// Names each missing or malformed application key or secret, with its source, on standard
// error and in the log (never the value). Called once the log exists.
void reportSettingProblems();

} // namespace commandLine
