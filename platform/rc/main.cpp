// velmora-rc: compiles a resource script into the binary resource formats of the platform and
// writes them as a C++ source file that links them into a program.
//
//   velmora-rc [-I DIR]... [-o OUT.cpp] [--res OUT.res] [--depfile OUT.d] SCRIPT.rc
//
// A problem in the script is reported as "file:line: problem" on standard error; the exit code
// is then 1 and no output file is left behind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "compiler.h"
#include "output.h"
#include "preprocessor.h"

namespace fs = std::filesystem;
using namespace velmora::rc;

namespace {

struct Options {
    std::vector<fs::path> include_dirs;
    fs::path script, cpp, res, dep;
};

int usage(const std::string& problem) {
    std::cerr << "velmora-rc: " << problem << "\n"
              << "usage: velmora-rc [-I DIR]... [-o OUT.cpp] [--res OUT.res] [--depfile OUT.d] "
                 "SCRIPT.rc\n";
    return 2;
}

// Writes beside the target and renames, so that a reader never sees half a file.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write '" + temp.string() + "'");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write '" + temp.string() + "'");
    }
    fs::rename(temp, path);
}

void remove_outputs(const Options& o) {
    std::error_code ignored;
    for (const fs::path& p : {o.cpp, o.res, o.dep}) {
        if (p.empty())
            continue;
        fs::remove(p, ignored);
        fs::path temp = p;
        temp += ".tmp";
        fs::remove(temp, ignored);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(std::string(option) + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "-I") {
                o.include_dirs.emplace_back(value("-I"));
            } else if (arg.rfind("-I", 0) == 0) {
                o.include_dirs.emplace_back(arg.substr(2));
            } else if (arg == "-o") {
                o.cpp = value("-o");
            } else if (arg == "--res") {
                o.res = value("--res");
            } else if (arg == "--depfile") {
                o.dep = value("--depfile");
            } else if (!arg.empty() && arg[0] == '-') {
                return usage("unknown option '" + arg + "'");
            } else if (o.script.empty()) {
                o.script = arg;
            } else {
                return usage("more than one script given");
            }
        } catch (const std::invalid_argument& e) {
            return usage(e.what());
        }
    }
    if (o.script.empty())
        return usage("no script given");
    if (o.cpp.empty() && o.res.empty())
        return usage("no output given (-o or --res)");

    try {
        Preprocessor preprocessor(o.include_dirs);
        std::vector<Token> tokens = preprocessor.run(o.script);
        SourceLocation end{o.script.string(), 0};
        if (!tokens.empty())
            end = tokens.back().where;
        ScriptCompiler compiler(preprocessor);
        std::vector<CompiledResource> resources = compiler.compile(tokens, end);

        if (!o.cpp.empty())
            write_file(o.cpp, cpp_source(resources, o.script.filename().string()));
        if (!o.res.empty()) {
            auto image = res_image(resources);
            write_file(o.res, std::string(image.begin(), image.end()));
        }
        if (!o.dep.empty()) {
            fs::path target = fs::absolute(o.cpp.empty() ? o.res : o.cpp).lexically_normal();
            write_file(o.dep, depfile(target, preprocessor.files_read()));
        }
        return 0;
    } catch (const CompileError& e) {
        remove_outputs(o);
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        remove_outputs(o);
        std::cerr << "velmora-rc: " << e.what() << "\n";
        return 1;
    }
}
