#include "tests/cli/index_here.h"

#include <cstdio>
#include <stdexcept>
#include <variant>

#include "cli/options.h"
#include "cli/tree_watch.h"
#include "platform/paths.h"

namespace tarnwick::test {

namespace {

std::string ReadBack(std::FILE* file) {
    std::string bytes;
    std::rewind(file);
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

}  // namespace

ToolRun RunIndexHere(const std::vector<std::string>& arguments, const WalkSeam& seam,
                     const std::string& programFolder) {
    std::vector<std::string> argumentVector = {"tarnwick-index"};
    argumentVector.insert(argumentVector.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentVector) argv.push_back(argument.data());
    const auto parsed = ParseIndexOptions(static_cast<int>(argv.size()), argv.data());
    if (!std::holds_alternative<IndexOptions>(parsed))
        throw std::invalid_argument("bad arguments for the command");

    std::FILE* output = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    if (output == nullptr || errors == nullptr) throw std::runtime_error("no temporary file");
    ToolRun run;
    const IndexOptions& options = std::get<IndexOptions>(parsed);
    const std::string folder =
        programFolder.empty() ? FolderOfPath(ExecutableFullName()) : programFolder;
    const IndexStreams streams{output, errors, false};
    run.status = options.watch ? RunWatch(options, folder, streams, seam)
                               : RunIndex(options, folder, streams, seam);
    run.out = ReadBack(output);
    run.err = ReadBack(errors);
    return run;
}

}  // namespace tarnwick::test
