// The baseline of serve_throughput.sh: a plain copy of one file over loopback TCP to each client
// that connects, read and written in the chunks a plain file copy uses, after the shortest HTTP
// answer head, so that the same curl client receives it as it receives from the media server.
// Prints "port <n>" once listening on 127.0.0.1, then serves until it is killed.
//
// usage: loopback_copy_sender <file>
#include "support/LoopbackListener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t copyChunkBytes = 128u << 10; // what cat reads and writes at a time

bool sendAll(int socket, const char* data, std::size_t length) {
    while (length > 0) {
        auto sent = ::send(socket, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Reads the request up to its blank line; the request itself does not matter.
bool readRequestHead(int socket) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0 || head.size() > (64u << 10))
            return false;
        head.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

void copyFile(int socket, const char* path) {
    int file = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file >= 0 && ::fstat(file, &status) == 0 && readRequestHead(socket)) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(status.st_size) +
                           "\r\nConnection: close\r\n\r\n";
        std::vector<char> buffer(copyChunkBytes);
        bool open = sendAll(socket, head.data(), head.size());
        for (ssize_t count; open && (count = ::read(file, buffer.data(), buffer.size())) > 0;)
            open = sendAll(socket, buffer.data(), static_cast<std::size_t>(count));
    }
    if (file >= 0)
        ::close(file);
    ::close(socket);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: loopback_copy_sender <file>\n";
        return 2;
    }
    std::uint16_t port = 0;
    int listener = -1;
    try {
        listener = tandrel::testing::listenOnLoopback(port);
    } catch (const std::exception& error) {
        std::cerr << "loopback_copy_sender: " << error.what() << '\n';
        return 1;
    }
    std::cout << "port " << port << std::endl;
    for (;;) {
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::perror("loopback_copy_sender");
            return 1;
        }
        std::thread(copyFile, connection, argv[1]).detach();
    }
}
