#pragma once
// Test-only helpers for files that try to make the app read something else: a loopback server
// that counts who connects to it, and playlists and file lists that point elsewhere.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace vf::test {

// A TCP server on 127.0.0.1 (a port of its own) that accepts and closes every connection and
// counts them. Nothing in the app may ever connect to it.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& file) const;  // http://127.0.0.1:PORT/file
    // Connections accepted so far (waits briefly for ones already on their way).
    int connections() const;

private:
    int socket_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// An HLS media playlist (plain text) listing one segment at `segmentUrl`.
void writeHlsPlaylist(const std::filesystem::path& file, const std::string& segmentUrl);
// An ffconcat list naming `movie` (an absolute path).
void writeConcatList(const std::filesystem::path& file, const std::filesystem::path& movie);

}  // namespace vf::test
