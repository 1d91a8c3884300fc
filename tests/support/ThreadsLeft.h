#pragma once
// What a program started by a test says of the threads it left running as its main returned (see
// app/ThreadsLeft.h): a program must have ended and joined every thread it started by then. The
// software GL driver is kept from starting threads of its own (its rasterizers, its compute pool and
// its shader cache's writer, which it ends only after main), so that what is left is the program's.
#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tandrel::test {

class ThreadsLeftRecord {
public:
    explicit ThreadsLeftRecord(std::filesystem::path file) : file_(std::move(file)) {}

    void addTo(QProcessEnvironment& environment) const {
        environment.insert(QStringLiteral("TANDREL_THREADS_LEFT"), QString::fromStdString(file_.string()));
        environment.insert(QStringLiteral("LP_NUM_THREADS"), QStringLiteral("0"));
        environment.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
    }

    // For each run that ended since the last call, the threads it left that are the program's: all
    // but Qt's D-Bus connection thread, which Qt ends after main, and the idle threads of Qt's own
    // pool (its image conversions use it), which an exit() in the middle of the run leaves to Qt's
    // statics. Empty for a run that left none.
    std::vector<std::vector<std::string>> takeRuns() {
        std::vector<std::vector<std::string>> runs;
        std::ifstream stream(file_);
        for (std::string line; std::getline(stream, line);)
            if (line == "left:")
                runs.emplace_back();
            else if (!runs.empty() && line != "QDBusConnection" && line != "Thread (pooled)")
                runs.back().push_back(line);
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
        return runs;
    }

private:
    std::filesystem::path file_;
};

} // namespace tandrel::test
