// Linked into libcorvane.so only, with ICU and GMP from their static archives (cmake/StaticArchives.cmake).
// Those archives are built for executables: a few of their objects read the C library's variables
// directly, which a shared library cannot. The build renames each such reference to one of these
// hidden definitions, which hold the same values.
#include <cstdio>
#include <ctime>

extern "C" {

// ICU's host time zone detection calls tzset and then reads the zone's offset and names: the copies
// start as the C library's and follow each of ICU's calls.
long corvane_archive_timezone = timezone;
char* corvane_archive_tzname[2] = {tzname[0], tzname[1]};

void corvane_archive_tzset() {
  tzset();
  corvane_archive_timezone = timezone;
  corvane_archive_tzname[0] = tzname[0];
  corvane_archive_tzname[1] = tzname[1];
}

// GMP writes to these only to report a failed allocation or assertion before it aborts, or in its
// printf and scanf functions, which the engine does not call.
FILE* corvane_archive_stderr = stderr;
FILE* corvane_archive_stdout = stdout;
FILE* corvane_archive_stdin = stdin;
}
