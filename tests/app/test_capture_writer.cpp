// The capture's writer thread: frames reach the sink whole, in order and as
// top-down RGB; a sink's failure, with its reason, reaches the renderer; an
// early end leaves no thread behind.
#include "app/export/capture_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int width = 4;
constexpr int height = 3;

// GL's order: bottom row first. Pixel (x, row) of frame k holds k, row, x, 255.
void fill(unsigned char* rgba, int k)
{
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = rgba + (row * width + x) * 4;
            p[0] = static_cast<unsigned char>(k);
            p[1] = static_cast<unsigned char>(row);
            p[2] = static_cast<unsigned char>(x);
            p[3] = 255;
        }
}

// What a renderer does: frames first to end - 1 until the writer fails.
void render(int first, int end)
{
    for (int k = first; k < end && !capture_writer_failed(); ++k) {
        unsigned char* rgba = capture_writer_buffer();
        if (!rgba)
            break;
        fill(rgba, k);
        capture_writer_submit(k);
    }
}

TEST(CaptureWriter, FramesArriveInOrderAsTopDownRgb)
{
    std::vector<int> order;
    std::vector<std::vector<unsigned char>> pictures;
    FrameSink sink = [&](int k, const unsigned char* rgb, std::string&) {
        order.push_back(k);
        pictures.emplace_back(rgb, rgb + width * height * 3);
        return true;
    };
    std::string error;
    ASSERT_TRUE(capture_writer_begin(width, height, 2, sink, error)) << error;
    render(10, 17);
    ASSERT_TRUE(capture_writer_finish(error)) << error;
    ASSERT_EQ(order, (std::vector<int>{10, 11, 12, 13, 14, 15, 16}));
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &pictures[i][(y * width + x) * 3];
                EXPECT_EQ(p[0], order[i]);
                EXPECT_EQ(p[1], height - 1 - y) << "the top row is GL's last";
                EXPECT_EQ(p[2], x);
            }
}

// The sink fails on the writer thread with its reason in the error it is
// handed: the renderer must get the text all the same.
TEST(CaptureWriter, ASinkFailureStopsTheFramesAndCarriesItsReason)
{
    struct Case {
        int buffers;
        int failing;
    };
    for (Case c : {Case{1, 0}, Case{2, 3}, Case{3, 5}}) {
        std::vector<int> order;
        FrameSink sink = [&](int k, const unsigned char*, std::string& why) {
            order.push_back(k);
            if (k < c.failing)
                return true;
            why = "frame " + std::to_string(k) + ": No space left on device";
            return false;
        };
        std::string error;
        ASSERT_TRUE(capture_writer_begin(width, height, c.buffers, sink, error)) << error;
        render(0, 1000);
        EXPECT_FALSE(capture_writer_finish(error));
        EXPECT_EQ(error, "frame " + std::to_string(c.failing) + ": No space left on device");
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.back(), c.failing) << "no frame goes to the sink after its failure";
        EXPECT_EQ(static_cast<int>(order.size()), c.failing + 1);
    }
}

TEST(CaptureWriter, AnEarlyEndWaitsForTheFrameInHandAndDropsTheRest)
{
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    FrameSink sink = [&](int, const unsigned char*, std::string&) {
        ++entered;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++left;
        return true;
    };
    std::string error;
    ASSERT_TRUE(capture_writer_begin(width, height, 2, sink, error)) << error;
    render(0, 3);
    capture_writer_end();
    const int after_end = entered.load();
    EXPECT_EQ(after_end, left.load()) << "a frame was still being written after the end";
    EXPECT_LT(after_end, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(entered.load(), after_end) << "the sink ran after the end";
    capture_writer_end();  // a second end, with none running, does nothing
    EXPECT_FALSE(capture_writer_finish(error));
}

}  // namespace
