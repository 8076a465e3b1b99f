// What differs between the platforms the tool runs on; nothing else knows about them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

// The process's arguments in UTF-8: argv itself, but on Windows, whose argv is in the ANSI
// code page (which cannot hold most names), read anew from the wide command line and kept
// to the end of the process.
char **utf8_arguments(int &argc, char **argv);

// Opens a profile, named in UTF-8, for reading, untranslated. Null when the path cannot be opened
// or names a directory (which some C libraries open but cannot read), with errno saying why.
std::FILE *open_profile(const char *path);

// Creates (or empties) a file, named in UTF-8, for writing untranslated bytes, as cp does: its
// permissions as the umask leaves them. Null when it cannot, with errno saying why.
std::FILE *create_file(const char *path);

// True when both names, in UTF-8, lead to one existing file (a link or another spelling
// included), which writing one would overwrite the other.
bool same_file(const char *a, const char *b);

// Sets up an input stream (standard input) for untranslated bytes.
void prepare_input(std::FILE *in);

// Sets up the report stream for untranslated bytes and no buffering but the report's own.
void prepare_output(std::FILE *out);

// Uninitialised memory for a profile image of `size` bytes, to be released with std::free;
// null when it cannot be had. The size is declared to the compiler, so that a fortified build
// checks the profile read against it; never inlined, or the declaration would be lost.
[[gnu::malloc, gnu::alloc_size(1), gnu::noinline]] std::uint8_t *allocate_image(std::size_t size);

// True when `stream` is a terminal, where tag texts must not reach it as control bytes.
bool is_terminal(std::FILE *stream);

// How many bytes `in` holds after its position, where it is a regular file whose length the
// system knows and is not less than that position; none for a pipe, a terminal or a device,
// which only a read to their end can tell.
std::optional<std::uint64_t> bytes_after(std::FILE *in);
