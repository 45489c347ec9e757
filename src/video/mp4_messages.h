// The texts an MP4 run shows when a step fails (title "错误", error icon).
// They keep the names of the calls the program first used.
#pragma once

// The H.264 encoder takes at most this many pixels a side.
inline constexpr int MaxMp4Side = 16384;

namespace mp4_errors {
inline const char* const NoDecoder = "error: avcodec_find_decoder(AV_CODEC_ID_MJPEG)";
inline const char* const DecoderContext = "error: avcodec_alloc_context3()";
inline const char* const DecoderOpen = "error: avcodec_open2(codec_mjpeg)";
inline const char* const OutputContext = "error: avformat_alloc_output_context2()";
inline const char* const NoEncoder = "error: avcodec_find_encoder(AV_CODEC_ID_H264)";
inline const char* const NewStream = "error: avformat_new_stream()";
inline const char* const EncoderOpen = "error: avcodec_open2(codec_h264)";
inline const char* const FileOpen = "error: avio_open()";
inline const char* const WriteHeader = "error: avformat_write_header()";
inline const char* const DecodedPicture = "error: av_frame_alloc()";
inline const char* const EncoderPicture = "error: av_frame_alloc2()";
inline const char* const ImageBuffer = "error: av_image_alloc()";
inline const char* const ColourScaler = "error: sws_getContext()";
inline const char* const GreyScaler = "error: sws_getContext2()";
inline const char* const Decode = "error: avcodec_decode_video2()";
inline const char* const NoPicture = "error: avcodec_decode_video2() -> got_frame == 0";
inline const char* const Encode = "error: avcodec_encode_video2()";
inline const char* const NoPacket = "error: avcodec_encode_video2() -> got_packet == 0";
inline const char* const WritePacket = "error: av_interleaved_write_frame()";
// Failures the first program did not check for, in the same style.
inline const char* const Packet = "error: av_packet_alloc()";
inline const char* const NoSource = "error: no frame source";
inline const char* const WriteTrailer = "error: av_write_trailer()";
inline const char* const NoFrames = "error: no frame to write; the video would be empty";
// printf format: the output size and the encoder's largest side.
inline const char* const TooLarge =
    "error: the video size %d x %d is larger than the H.264 encoder can take (at most %d x %d)";
}  // namespace mp4_errors
