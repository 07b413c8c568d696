// orvalo-cli on inputs that are not what they seem: eye masks that cannot
// be read, picture names the job kind rule must get right, named pipes
// where files belong, and the messages that must name the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliTestSupport.h"
#include "FFmpegPtr.h"
#include "JobKind.h"
#include "PictureFiles.h"
#include "TestSupport.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Commands that could wait on a named pipe forever end after this.
const std::string kTimeout = "timeout -s KILL 60 ";

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A 140 x 130 PNG picture, encoded by libavcodec.
void WritePng(const std::string& path) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  ASSERT_NE(codec, nullptr);
  TCodecContextPtr c(avcodec_alloc_context3(codec));
  c->width = 140;
  c->height = 130;
  c->pix_fmt = AV_PIX_FMT_RGB24;
  c->time_base = AVRational{1, 25};
  ASSERT_GE(avcodec_open2(c.get(), codec, nullptr), 0);
  TFramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = 140;
  frame->height = 130;
  ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < 130; ++y)
    for (int x = 0; x < 420; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x * 7 + y * 3);
  ASSERT_GE(avcodec_send_frame(c.get(), frame.get()), 0);
  ASSERT_GE(avcodec_send_frame(c.get(), nullptr), 0);
  TPacketPtr packet(av_packet_alloc());
  ASSERT_GE(avcodec_receive_packet(c.get(), packet.get()), 0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(packet->data), packet->size);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliInputs : public TCliTest {};

// A mask that is missing, not a picture, or a named pipe refuses the job
// with its file's name; nothing is written.
TEST_F(CliInputs, AnEyeMaskThatCannotBeReadRefusesTheJob) {
  WriteBmpFile(TestPicture(140, 130), dir + "in.bmp");
  fs::create_directories(dir + "none");
  fs::create_directories(dir + "junk");
  WriteText(dir + "junk/orvalo.eye", "not a bitmap");
  fs::create_directories(dir + "pipe");
  ASSERT_EQ(mkfifo((dir + "pipe/cross.eye").c_str(), 0600), 0);
  const struct {
    std::string masks, eye, file;
  } cases[] = {{dir + "none", "0", dir + "none/orvalo.eye"},
               {dir + "junk", "0", dir + "junk/orvalo.eye"},
               {dir + "pipe", "2", dir + "pipe/cross.eye"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCommand(kTimeout + ORVALO_CLI + " --quiet --eye " + c.eye + " --masks " +
                                        c.masks + " " + dir + "in.bmp " + dir + "out.bmp");
    EXPECT_EQ(r.status, 1) << c.file << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, "Cannot use the eye mask")) << r.output;
    EXPECT_TRUE(Contains(r.output, c.file)) << r.output;
    EXPECT_FALSE(fs::exists(dir + "out.bmp")) << c.file;
  }
}

TEST(JobKind, OneRuleForInputsAndOutputs) {
  const struct {
    std::string name;
    TInputKind input;
    TPictureFormat output;
  } cases[] = {{"a.bmp", TInputKind::Bitmap, TPictureFormat::Bmp},
               {"a.BMP", TInputKind::Bitmap, TPictureFormat::Bmp},
               {"a.jpg", TInputKind::Jpeg, TPictureFormat::Jpeg},
               {"a.Jpeg", TInputKind::Jpeg, TPictureFormat::Jpeg},
               {"a.JPEG", TInputKind::Jpeg, TPictureFormat::Jpeg},
               {"a.png", TInputKind::Video, TPictureFormat::Jpeg},
               {"a.avi", TInputKind::Video, TPictureFormat::Jpeg},
               {"dir.bmp/a", TInputKind::Video, TPictureFormat::Jpeg},
               {"a", TInputKind::Video, TPictureFormat::Jpeg}};
  for (const auto& c : cases) {
    EXPECT_EQ(InputKind(c.name), c.input) << c.name;
    EXPECT_EQ(PictureOutputFormat(c.name), c.output) << c.name;
    EXPECT_EQ(NamesPicture(c.name), c.input != TInputKind::Video) << c.name;
  }
}

// .jpeg in any case is a JPEG picture; a PNG that the video road would
// open as one image is refused; a video never goes under a picture's name.
TEST_F(CliInputs, PictureNamesAndVideoOutputsFollowTheJobKind) {
  const Bitmap24 picture = TestPicture(140, 130);
  WriteJpegFile(picture, dir + "p.jpeg");
  WriteJpegFile(picture, dir + "Q.JPEG");
  WritePng(dir + "p.png");
  WriteTestVideo(dir + "v.avi", {TTestStream{.width = 16, .height = 16, .frames = 2}});
  const struct {
    std::string input, output;
    int status;
    std::string message;
  } cases[] = {{"p.jpeg", "out.bmp", 0, "Wrote"},
               {"Q.JPEG", "out.jpg", 0, "Wrote"},
               {"p.png", "out.avi", 1, "p.png is a picture in a format that Orvalo does not read"},
               {"p.png", "out.jpg", 2, "says it is a picture"},
               {"v.avi", "out.JPEG", 2, "says it is a picture"},
               {"v.avi", "out.bmp", 2, "says it is a picture"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCli("--level 5 " + dir + c.input + " " + dir + c.output);
    EXPECT_EQ(r.status, c.status) << c.input << " " << c.output << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, c.message)) << r.output;
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(dir + c.output)) << c.input << " " << c.output;
      continue;
    }
    // The picture job wrote a picture of the input's size in the output's format.
    const Bitmap24 out = c.output == "out.bmp" ? ReadBmpFile(dir + c.output) : ReadJpegFile(dir + c.output);
    EXPECT_EQ(out.Width(), 140);
    EXPECT_EQ(out.Height(), 130);
    fs::remove(dir + c.output);
  }
}

// A named pipe where a file is read is refused at once; with sound, an
// input that can be read only once (a pipe, standard input) is refused.
TEST_F(CliInputs, NamedPipesAndPipedInputsWithSoundAreRefusedWithoutWaiting) {
  WriteBmpFile(TestPicture(140, 130), dir + "in.bmp");
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 16, .height = 16, .frames = 3},
                                  TTestStream{.audio = true, .frames = 3}});
  ASSERT_EQ(mkfifo((dir + "pipe.bmp").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "pipe.avi").c_str(), 0600), 0);
  const std::string cli = kTimeout + ORVALO_CLI + " --quiet --level 5 ";
  const struct {
    std::string command, message;
  } cases[] = {{cli + dir + "pipe.bmp " + dir + "out.bmp", "Not a file: " + dir + "pipe.bmp"},
               {cli + "--rate source --audio copy " + dir + "pipe.avi " + dir + "out.avi",
                "a pipe can be read only once"},
               {"cat " + dir + "in.avi | " + cli + "--rate source --audio pcm /dev/stdin " + dir + "out.avi",
                "a pipe can be read only once"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCommand("(" + c.command + ")");
    EXPECT_EQ(r.status, 1) << c.command << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, c.message)) << r.output;
    EXPECT_FALSE(fs::exists(dir + "out.bmp") || fs::exists(dir + "out.avi"));
  }
  // Without sound a piped video is the job: read once, every frame written.
  const TCommandResult piped =
      RunCommand("(cat " + dir + "in.avi | " + cli + "--rate source /dev/stdin " + dir + "out.avi)");
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(ReadBackVideo(dir + "out.avi").frames.size(), 3u);
}

// The window's fixed texts stay; the command line adds which file and why
// on a line of its own.
TEST_F(CliInputs, MessagesNameTheFileAndTheReason) {
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 16, .height = 16, .frames = 2}});
  const struct {
    std::string args, message, detail;
  } cases[] = {{dir + "missing.avi " + dir + "out.avi", "orvalo-cli: Unable to open file\n",
                "orvalo-cli: " + dir + "missing.avi: No such file or directory\n"},
               {dir + "in.avi " + dir + "no/such/out.avi", "orvalo-cli: Error in AVIFileCreate!\n",
                dir + "no/such/out.avi: No such file or directory\n"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCli("--quiet --level 5 " + c.args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(Contains(r.output, c.message)) << r.output;
    EXPECT_TRUE(Contains(r.output, c.detail)) << r.output;
  }
  // A batch names the file that failed.
  const TCommandResult batch =
      RunCli("--quiet --level 5 " + dir + "in.avi " + dir + "gone.avi --out-dir " + dir + "batch");
  EXPECT_EQ(batch.status, 1) << batch.output;
  EXPECT_TRUE(Contains(batch.output, "orvalo-cli: failed: " + dir + "gone.avi\n")) << batch.output;
}

// --plan and --join speak for themselves: a bad file is one short message,
// not the libraries' log; a range ending at the largest frame number is
// not printed as a negative number.
TEST_F(CliInputs, SplitCommandsReportBadFilesInTheirOwnWords) {
  std::string junk =
      "RIFF\x10\x00\x00\x00"
      "AVI LIST";
  junk.resize(4096, '\x7f');
  WriteText(dir + "junk.avi", junk);
  WriteTestVideo(dir + "seg.avi", {TTestStream{.width = 16, .height = 16, .frames = 2}},
                 "orvalo-segment frames=0-2147483647 settings=x");
  const struct {
    std::string args, message;
  } cases[] = {{"--plan 2 " + dir + "junk.avi", dir + "junk.avi: "},
               {"--join " + dir + "out.avi " + dir + "junk.avi", "Cannot open segment " + dir + "junk.avi"},
               {"--join " + dir + "out.avi " + dir + "seg.avi", "range 0-2147483647 has 2147483648"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, c.message)) << r.output;
    EXPECT_LE(std::count(r.output.begin(), r.output.end(), '\n'), 2) << r.output;
    EXPECT_FALSE(Contains(r.output, "-2147483648")) << r.output;
  }
}

// --join holds one segment open at a time: more segments than the process
// may open files at once still join.
TEST_F(CliInputs, JoinOpensOneSegmentAtATime) {
  constexpr int kSegments = 12;
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 16, .height = 16, .frames = kSegments}});
  std::string segments;
  for (int i = 0; i < kSegments; ++i) {
    const std::string seg = dir + "seg" + std::to_string(i) + ".avi";
    const std::string range = std::to_string(i) + "-" + std::to_string(i);
    const TCommandResult r =
        RunCli("--quiet --level 5 --codec ffv1 --frames " + range + " " + dir + "in.avi " + seg);
    ASSERT_EQ(r.status, 0) << r.output;
    segments += " " + seg;
  }
  const TCommandResult r = RunCommand(std::string("(ulimit -n 10 && ") + ORVALO_CLI + " --quiet --join " +
                                      dir + "out.avi" + segments + ")");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadBackVideo(dir + "out.avi").frames.size(), std::size_t(kSegments));
}

// Standard output that cannot be written is a failure; one that closes
// early does not stop the job from finishing its file.
TEST_F(CliInputs, StandardOutputErrorsAndClosingPipes) {
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 16, .height = 16, .frames = 3}});
  const TCommandResult full =
      RunCommand(std::string("(") + ORVALO_CLI + " --plan 2 " + dir + "in.avi > /dev/full)");
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_TRUE(Contains(full.output, "cannot write to standard output: No space left on device"))
      << full.output;

  // --json into a pipe whose reader has gone before the first line.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[1], STDOUT_FILENO);
    const int err = open((dir + "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    execl(ORVALO_CLI, ORVALO_CLI, "--json", "--level", "5", (dir + "in.avi").c_str(),
          (dir + "out.avi").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  std::stringstream err;
  err << std::ifstream(dir + "err.txt").rdbuf();
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 1) << err.str();
  EXPECT_TRUE(Contains(err.str(), "cannot write to standard output")) << err.str();
  EXPECT_EQ(ReadBackVideo(dir + "out.avi").frames.size(), 3u);
}

}  // namespace
