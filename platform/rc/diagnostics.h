// Where a script problem lies, and the error that stops the compilation.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::rc {

struct SourceLocation {
    std::string file;
    int line = 0;
};

// A problem in the script; printed as "file:line: problem".
class CompileError : public std::runtime_error {
public:
    CompileError(SourceLocation where, const std::string& problem)
        : std::runtime_error(where.file + ":" + std::to_string(where.line) + ": " + problem),
          where_(std::move(where)),
          problem_(problem) {}
    const SourceLocation& where() const { return where_; }
    const std::string& problem() const { return problem_; }

private:
    SourceLocation where_;
    std::string problem_;
};

}  // namespace velmora::rc
