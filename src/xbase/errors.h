#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace xbase {

// The table layer reports two kinds of failure.

// A file whose bytes break the format: the file and the byte offset where it was seen.
class CorruptFile : public std::runtime_error
{
public:
    CorruptFile(std::string file, std::uint64_t offset, const std::string &what)
        : std::runtime_error(file + " (offset " + std::to_string(offset) + "): " + what),
          m_file(std::move(file)), m_offset(offset)
    {
    }
    const std::string &file() const noexcept { return m_file; }
    std::uint64_t offset() const noexcept { return m_offset; }

private:
    std::string m_file;
    std::uint64_t m_offset;
};

// An operation that could not be carried out on a sound file: missing, locked, read-only,
// no file descriptor left (the process's or the system's), disk full, a value that does not
// fit its field, a misuse of the API.
class OperationalError : public std::runtime_error
{
public:
    enum class Kind { NotFound, Locked, ReadOnly, TooManyFiles, Io, ValueDoesNotFit, InvalidArgument, Unsupported };

    OperationalError(Kind kind, const std::string &what, int systemError = 0)
        : std::runtime_error(what), m_kind(kind), m_systemError(systemError)
    {
    }
    Kind kind() const noexcept { return m_kind; }
    // The errno value the system answered a file operation with; 0 when the system did not
    // refuse (a lock, a value, a misuse).
    int systemError() const noexcept { return m_systemError; }

private:
    Kind m_kind;
    int m_systemError;
};

} // namespace xbase
