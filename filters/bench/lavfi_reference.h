#pragma once
// A libavfilter graph (buffer -> FILTERS -> buffersink) on BGRA frames, the reference our
// kernels are timed against. Same memory layout as our frames, same thread count.
#include <QImage>

#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

class LavfiReference {
public:
    LavfiReference(int width, int height, const std::string& filters, int threads);
    ~LavfiReference();
    LavfiReference(const LavfiReference&) = delete;
    LavfiReference& operator=(const LavfiReference&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // Filters one frame holding the picture's pixels; returns false on failure.
    bool run(const QImage& frame);

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* in_ = nullptr;
    AVFrame* out_ = nullptr;
    bool ok_ = false;
    std::string error_;
};
