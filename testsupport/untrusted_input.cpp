/*
 * Provides a loopback TCP server that counts connections, and writes playlists and lists that
 * point at a chosen address or file. The constructor binds and listens before it starts the
 * accepting thread, so the port is known and connectable once it returns. The thread shares the
 * socket, an atomic counter and an atomic stop flag with the owning object.
 */
#include "testsupport/untrusted_input.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace vf::test {

LoopbackListener::LoopbackListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port; getsockname then reads back the one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;  // port() stays 0; the tests check it
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd waiting{socket_, POLLIN, 0};
            // The 20 ms timeout brings the loop back to check stop_; without it, a server nobody
            // connects to would keep the destructor waiting in join.
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++accepted_;
            ::close(client);  // the reader gets nothing: an empty reply
        }
    });
}

LoopbackListener::~LoopbackListener() {
    // The order matters: the flag ends the loop, join waits for the thread to leave it, and the
    // socket is closed once the thread no longer polls it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
}

std::string LoopbackListener::url(const std::string& file) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
}

int LoopbackListener::connections() const {
    // A connection already made is in the listen queue; give the accepting thread a few turns.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return accepted_;
}

void writeHlsPlaylist(const std::filesystem::path& file, const std::string& segmentUrl) {
    std::ofstream out(file, std::ios::binary);
    out << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
        << "#EXTINF:10.0,\n"
        << segmentUrl << "\n#EXT-X-ENDLIST\n";
}

void writeConcatList(const std::filesystem::path& file, const std::filesystem::path& movie) {
    std::ofstream out(file, std::ios::binary);
    out << "ffconcat version 1.0\nfile '" << movie.string() << "'\n";
}

}  // namespace vf::test
