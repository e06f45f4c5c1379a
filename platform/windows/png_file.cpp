// PNG files through the Windows Imaging Component, the system's own codecs.
#include "platform/png_file.h"


#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// COM on the calling thread for one call: a capture writes from a thread of
// its own, which nobody else readies.
struct ComForCall {
    // Success includes S_FALSE, COM already running on this thread in the same mode, and that too
    // has to be balanced by a CoUninitialize. A failed start must not be balanced, so the
    // destructor asks this field.
    HRESULT result;
    ComForCall() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComForCall()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }
};

template <typename T>
void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// "cannot write name: what (0x80004005)".
std::string write_failure(const char* name, const char* what, HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
    return std::string("cannot write ") + name + ": " + what + " (" + code + ")";
}

// The PNG of the picture in memory; false with the reason.
bool encode_png(const char* name, int width, int height, const unsigned char* rgb, std::vector<unsigned char>& png,
                std::string& error)
{
    // Declared before the interface pointers and destroyed on return, after the releases at the
    // end: COM must outlive the objects made through it.
    ComForCall com;
    // RPC_E_CHANGED_MODE means that the thread already runs COM in the other threading mode. That
    // COM serves as well, so the work goes on, and the destructor leaves it running.
    if (FAILED(com.result) && com.result != RPC_E_CHANGED_MODE) {
        error = write_failure(name, "COM does not start", com.result);
        return false;
    }
    IWICImagingFactory* factory = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* properties = nullptr;
    IStream* stream = nullptr;
    // Names the work in hand for the error text. It changes only where a new stage begins, so a
    // failing SetSize is still reported as "a frame" and a failing Commit as "the pixels".
    const char* step = "the imaging component";
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) {
        step = "the PNG encoder";
        hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    }
    if (SUCCEEDED(hr)) {
        step = "a stream in memory";
        // TRUE makes the stream free its memory with its last release, so the bytes have to be
        // copied out before the stream goes.
        hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    }
    if (SUCCEEDED(hr)) {
        step = "the encoder's start";
        hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    }
    if (SUCCEEDED(hr)) {
        step = "a frame";
        hr = encoder->CreateNewFrame(&frame, &properties);
    }
    if (SUCCEEDED(hr))
        hr = frame->Initialize(properties);
    if (SUCCEEDED(hr))
        hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) {
        step = "the pixel format";
        hr = frame->SetPixelFormat(&format);
        // SetPixelFormat may succeed and put another format into the variable. Bytes laid out as
        // blue, green, red would then be misread, so a substitute counts as a failure.
        if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
            hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        step = "the pixels";
        // The codec takes blue first.
        const size_t stride = static_cast<size_t>(width) * 3;
        // Rows follow one another without padding: a picture 5 wide has a stride of 15 bytes, not
        // 16. The caller's rgb must hold width * height * 3 bytes in the same layout.
        std::vector<unsigned char> bgr(stride * static_cast<size_t>(height));
        for (size_t i = 0; i < bgr.size(); i += 3) {
            bgr[i] = rgb[i + 2];
            bgr[i + 1] = rgb[i + 1];
            bgr[i + 2] = rgb[i];
        }
        hr = frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride), static_cast<UINT>(bgr.size()),
                                bgr.data());
    }
    if (SUCCEEDED(hr))
        hr = frame->Commit();
    if (SUCCEEDED(hr))
        hr = encoder->Commit();
    STATSTG stat = {};
    if (SUCCEEDED(hr)) {
        step = "the encoded bytes";
        // The memory block can be larger than what was written into it, so the length comes from
        // the stream and not from the block.
        hr = stream->Stat(&stat, STATFLAG_NONAME);
    }
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(hr))
        hr = GetHGlobalFromStream(stream, &memory);
    if (SUCCEEDED(hr)) {
        const void* bytes = GlobalLock(memory);
        if (bytes) {
            const auto* begin = static_cast<const unsigned char*>(bytes);
            png.assign(begin, begin + stat.cbSize.QuadPart);
            GlobalUnlock(memory);
        } else {
            hr = E_OUTOFMEMORY;
        }
    }
    // Each pointer began as null, so this one exit serves a failure at whichever stage.
    release(properties);
    release(frame);
    release(encoder);
    release(stream);
    release(factory);
    if (FAILED(hr)) {
        error = write_failure(name, (std::string(step) + " failed").c_str(), hr);
        return false;
    }
    return true;
}

}  // namespace

bool png_write_rgb_file(std::FILE* f, const char* name, int width, int height, const unsigned char* rgb,
                        std::string& error)
{
    std::vector<unsigned char> png;
    const bool encoded = encode_png(name, width, height, rgb, png, error);
    const bool written = encoded && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // The file is closed here even when encoding failed, so the caller must not use f afterwards.
    // Buffered bytes may reach the disk only now, which is why a failed close counts as a failed
    // write.
    const bool closed = std::fclose(f) == 0;
    if (!encoded)
        return false;
    if (!written || !closed) {
        error = std::string("cannot write ") + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

