// The video writer on libavformat's AVI muxer and libavcodec's encoders.
#include "VideoOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "FdWriter.h"
#include "OutputSound.h"
#include "VideoCodecs.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// The AVI muxer writes its own values into the video stream header; the
// output's header carries the writer's: a suggested buffer of one
// uncompressed frame and the compression quality. Patched in place in the
// finished file's 'strh' chunk of the "vids" stream (dwSuggestedBufferSize
// at byte 36 of the chunk's data, dwQuality at 40). False when the file
// cannot be read back or has no such chunk.
bool PatchStreamHeader(int fd, uint32_t bufferSize, uint32_t quality) {
  std::vector<unsigned char> head(16384);
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got < 0) return false;
  head.resize(static_cast<std::size_t>(got));
  for (std::size_t i = 0; i + 8 + 44 <= head.size(); ++i) {
    if (std::memcmp(&head[i], "strh", 4) != 0 || std::memcmp(&head[i + 8], "vids", 4) != 0) continue;
    unsigned char values[8];
    for (int b = 0; b < 4; ++b) {
      values[b] = static_cast<unsigned char>(bufferSize >> (8 * b));
      values[4 + b] = static_cast<unsigned char>(quality >> (8 * b));
    }
    return ::pwrite(fd, values, 8, static_cast<off_t>(i + 8 + 36)) == 8;
  }
  return false;
}

}  // namespace

TVideoOutput::TVideoOutput() = default;

TVideoOutput::~TVideoOutput() {
  av_dict_free(&FEncoderOptions);
  // Release the muxer, then its I/O context, then the temporary file.
  FFormat.reset();
  FAvio.reset();
}

bool TVideoOutput::Create(const std::string& fileName, const TBitmapInfoHeader& format) {
  if (FFile || format.biWidth <= 0 || format.biHeight <= 0) return false;
  // No file name, or a folder's: nothing could be renamed into place.
  std::error_code ec;
  if (fileName.empty()) {
    FCreateFailure = "No output file name";
    return false;
  }
  if (fileName.back() == '/' || std::filesystem::is_directory(fileName, ec)) {
    FCreateFailure = "Cannot write " + fileName + ": it is a folder";
    return false;
  }
  try {
    FFile = std::make_unique<TSafeFile>(fileName);
    FTarget = fileName;
    FBufferSize = static_cast<uint32_t>(format.biWidth) * static_cast<uint32_t>(format.biHeight) * 3;
  } catch (const ESafeFileRefused& e) {
    FRefusal = e.what();
    return false;
  } catch (const std::exception& e) {
    FCreateFailure = e.what();
    return false;
  }
  FCreateFailure = "Cannot write " + fileName + ": the AVI writer cannot be set up";
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "avi", fileName.c_str()) < 0) return false;
  FFormat.reset(raw);
  FStream = avformat_new_stream(FFormat.get(), nullptr);
  if (FStream == nullptr) return false;
  FStream->time_base = AVRational{1, 25};
  FStream->avg_frame_rate = AVRational{25, 1};
  FStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  FStream->codecpar->width = format.biWidth;
  FStream->codecpar->height = format.biHeight;
  if (!OpenIo()) return false;
  FFrame.reset(av_frame_alloc());
  FPacket.reset(av_packet_alloc());
  if (!FFrame || !FPacket) return false;
  FCreateFailure.clear();
  return true;
}

// Connects the muxer to the safe file's descriptor.
bool TVideoOutput::OpenIo() {
  FFd = FFile->Fd();
  FAvio = MakeFdWriter(&FFd);
  if (!FAvio) return false;
  FFormat->pb = FAvio.get();
  FFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

bool TVideoOutput::MakeCompressedStream(const TCompressOptions& options) {
  if (!FFormat || !FFormat->pb || !FFrame) return false;
  const AVCodec* codec = FindCompressor(options.fccHandler);
  if (codec == nullptr) return false;
  FEncoder.reset(avcodec_alloc_context3(codec));
  if (!FEncoder) return false;
  ConfigureEncoder(*FEncoder, options, &FEncoderOptions);
  FEncoder->time_base = av_inv_q(FRate);
  FEncoder->framerate = FRate;
  FQuality = static_cast<uint32_t>(options.dwQuality);
  if (FFormat->oformat->flags & AVFMT_GLOBALHEADER) FEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return true;
}

bool TVideoOutput::SetFormat(const TBitmapInfoHeader& format) {
  if (!FEncoder || FOpen) return false;
  FEncoder->width = format.biWidth;
  FEncoder->height = format.biHeight;
  FEncoder->sample_aspect_ratio = AVRational{1, 1};
  if (avcodec_open2(FEncoder.get(), FEncoder->codec, &FEncoderOptions) < 0) return false;
  if (avcodec_parameters_from_context(FStream->codecpar, FEncoder.get()) < 0) return false;
  FStream->time_base = FEncoder->time_base;
  if (FSound && !FSound->AddStreams(*FFormat)) return false;
  if (avformat_write_header(FFormat.get(), nullptr) < 0) return false;
  FFrame->format = FEncoder->pix_fmt;
  FFrame->width = FEncoder->width;
  FFrame->height = FEncoder->height;
  if (av_frame_get_buffer(FFrame.get(), 0) < 0) return false;
  FScaler.reset(sws_getContext(format.biWidth, format.biHeight, AV_PIX_FMT_BGR24, FEncoder->width,
                               FEncoder->height, FEncoder->pix_fmt, kScaleFlags, nullptr, nullptr, nullptr));
  FOpen = FScaler != nullptr;
  return FOpen;
}

// Moves every packet the encoder has ready into the file. With `flushing`
// the encoder has been told the input is over and is drained to its end.
bool TVideoOutput::Drain(bool flushing) {
  for (;;) {
    const int got = avcodec_receive_packet(FEncoder.get(), FPacket.get());
    if (got == AVERROR(EAGAIN) && !flushing) return true;
    if (got == AVERROR_EOF) return true;
    if (got < 0) return false;
    FPacket->stream_index = FStream->index;
    av_packet_rescale_ts(FPacket.get(), FEncoder->time_base, FStream->time_base);
    // The muxer does not take the packet: its data is released here.
    const bool written = av_write_frame(FFormat.get(), FPacket.get()) >= 0;
    av_packet_unref(FPacket.get());
    if (!written) {
      FFailed = true;
      return false;
    }
  }
}

std::string TVideoOutput::FileFailure() const {
  const int error = FFormat && FFormat->pb ? FFormat->pb->error : 0;
  if (!FFailed && error >= 0) return "";
  char text[AV_ERROR_MAX_STRING_SIZE] = "write error";
  if (error < 0) av_strerror(error, text, sizeof text);
  return "Cannot write " + FTarget + ": " + text;
}

bool TVideoOutput::Write(const Bitmap24& frame, long long position, bool keyFrame) {
  if (!FOpen || frame.Width() != FEncoder->width || frame.Height() != FEncoder->height) return false;
  if (av_frame_make_writable(FFrame.get()) < 0) return false;
  const uint8_t* src[4] = {frame.Bits(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {static_cast<int>(frame.Stride()), 0, 0, 0};
  sws_scale(FScaler.get(), src, srcStride, 0, frame.Height(), FFrame->data, FFrame->linesize);
  FFrame->pts = position;
  FFrame->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(FEncoder.get(), FFrame.get()) < 0) return false;
  if (!Drain(false)) return false;
  // The sound up to the end of this frame.
  if (FSound && !FSound->WriteUntil(*FFormat, double(position + 1) / av_q2d(FRate))) {
    FFailed = true;
    return false;
  }
  ++FFramesWritten;
  return true;
}

void TVideoOutput::SetFrameRate(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0) return;
  av_reduce(&FRate.num, &FRate.den, rate.num, rate.den, 65535);
  if (FStream == nullptr) return;
  FStream->time_base = av_inv_q(FRate);
  FStream->avg_frame_rate = FRate;
}

void TVideoOutput::SetSound(std::unique_ptr<TOutputSound> sound) { FSound = std::move(sound); }

std::string TVideoOutput::Close() {
  if (!FFile) return "";
  if (!FOpen) {
    // Never opened: nothing worth keeping; drop the temporary file.
    FFormat.reset();
    FAvio.reset();
    FFile.reset();
    return "";
  }
  std::string failure;
  avcodec_send_frame(FEncoder.get(), nullptr);
  if (!Drain(true) && FFailed) failure = "the encoder's last frames could not be written";
  if (av_write_trailer(FFormat.get()) < 0 && failure.empty()) failure = "the index could not be written";
  avio_flush(FAvio.get());
  if (FAvio->error < 0 && failure.empty()) failure = "the file could not be written";
  FOpen = false;
  FFormat.reset();
  FAvio.reset();
  std::unique_ptr<TSafeFile> file = std::move(FFile);
  if (failure.empty() && !PatchStreamHeader(file->Fd(), FBufferSize, FQuality))
    failure = "the stream header could not be written";
  if (!failure.empty()) return "Cannot write " + FTarget + ": " + failure;
  try {
    file->Commit();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
