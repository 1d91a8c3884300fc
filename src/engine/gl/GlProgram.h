#pragma once
// A linked GLSL program with its uniform locations looked up once.

#include <string>
#include <unordered_map>

namespace tandrel {

class GlProgram {
public:
    // Compiles and links; a shader that does not compile is a programming error and throws
    // std::logic_error with the compiler's log.
    GlProgram(const std::string& vertexSource, const std::string& fragmentSource);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    unsigned id() const { return program_; }
    // -1 when the program has no such (active) uniform.
    int location(const std::string& name);

private:
    unsigned program_ = 0;
    std::unordered_map<std::string, int> locations_;
};

} // namespace tandrel
