/*
 * Compiles a vertex and a fragment shader, links them into one program that the object owns until
 * it is destroyed, and caches uniform locations by name. When compiling or linking fails, the GL
 * objects made so far are deleted and std::logic_error is thrown with the GL info log.
 */
#include "engine/gl/GlProgram.h"

#include <GLES3/gl3.h>

#include <stdexcept>
#include <vector>

namespace tandrel {

namespace {

std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length)
            : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // With an empty log the length stays 0, and the one zeroed char still makes text.data() an
    // empty C string.
    std::vector<char> text(std::size_t(std::max(length, 1)));
    program ? glGetProgramInfoLog(object, length, nullptr, text.data())
            : glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

GLuint compile(GLenum kind, const std::string& source) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::string message = "GLSL compilation failed: " + infoLog(shader, false) + "\n" + source;
        glDeleteShader(shader);
        throw std::logic_error(message);
    }
    return shader;
}

} // namespace

GlProgram::GlProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = 0;
    // The catch frees the vertex shader already made when only the fragment shader fails to
    // compile.
    try {
        fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    // A shader attached to a program is only flagged for deletion, so deleting both here frees
    // them with the program, and the link-failure path below does not leak them.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::string message = "GLSL link failed: " + infoLog(program_, true);
        glDeleteProgram(program_);
        throw std::logic_error(message);
    }
}

GlProgram::~GlProgram() {
    glDeleteProgram(program_);
}

int GlProgram::location(const std::string& name) {
    auto found = locations_.find(name);
    if (found != locations_.end())
        return found->second;
    // A missing or inactive uniform gives -1, which is cached too, so repeated misses make no
    // further GL call.
    int location = glGetUniformLocation(program_, name.c_str());
    locations_.emplace(name, location);
    return location;
}

} // namespace tandrel
