// The dialog's batch buttons against rows that went bad after they were
// added and outputs that cannot be written: the run goes on, the good rows
// are converted exactly as the shared batch converts them, one message names
// every failed row, and no failed output leaves a trace.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/batch.h"
#include "output/steps.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "tests/support/raw_encoder.h"
#include "ui/control_ids.h"
#include "ui/converter_dlg.h"

namespace mirelva {
namespace {

using testing::Bytes;
using testing::FakeList;
using testing::FakeSettings;
using testing::Noise;
using testing::Occurrences;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// 512 x 256 samples of 8 bits, packed: every output is larger than 64 KiB.
constexpr unsigned kWidth = 512, kHeight = 256;
constexpr std::size_t kInputBytes = kWidth * kHeight;

std::map<std::string, Bytes> Files(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

struct Button {
  const char* name;
  ControlId id;
  std::function<FileStep(const GammaTable&)> step;
};

void PrintTo(const Button& button, std::ostream* os) {
  *os << button.name;
}

const Button kButtons[] = {
    {"RawToBmp", control::kRawToBmp, [](const GammaTable&) { return ColourPreviewStep(); }},
    {"SplitRaw", control::kSplitRaw, [](const GammaTable&) { return ChannelSplitStep(); }},
    {"RawToRaw", control::kRawToRaw, [](const GammaTable& t) { return ReencodeStep(t); }},
};

// The outputs the shared batch writes for `inputs` with the dialog's settings.
std::map<std::string, Bytes> BatchOutputs(const Button& button,
                                          const std::map<std::string, Bytes>& inputs) {
  TempDir dir;
  FakeList list;
  for (const auto& [name, bytes] : inputs) {
    WriteFile(dir / name, bytes);
    list.paths.push_back((dir / name).string());
  }
  FakeSettings source;
  source.SetGeometry(kWidth, kHeight, InputDepth::k8, true, CfaPattern::kGbrg);
  const GammaTable table;
  RunBatch(list, source, table, button.step(table));
  std::map<std::string, Bytes> outputs = Files(dir.path());
  for (const auto& input : inputs)
    outputs.erase(input.first);
  return outputs;
}

class DialogBatch : public ::testing::TestWithParam<Button> {
 protected:
  DialogBatch()
      : messages_(
            [this](const platform::MessageRequest& request) { messages.push_back(request.text); }) {
    dialog.Create();
    dialog.SetItemText(control::kWidth, std::to_string(kWidth));
    dialog.SetItemText(control::kHeight, std::to_string(kHeight));
    dialog.CheckRadio(control::kIn8Bits);
    dialog.CheckRadio(control::kCfa3);
    dialog.SetItemChecked(control::kRawPack, true);
  }

  // Adds `paths` to the list as a user would, through the open-file dialog.
  void Add(std::vector<std::string> paths) {
    platform::ScopedFileChooser chooser(
        [&](const platform::FileDialogRequest&) -> std::optional<std::vector<std::string>> {
          return paths;
        });
    Press(control::kAdd);
  }

  void Press(ControlId id) { dialog.ItemAs<QAbstractButton>(id)->click(); }

  CConverterDlg dialog;
  std::vector<std::string> messages;

 private:
  platform::ScopedMessageHandler messages_;
};

TEST_P(DialogBatch, RowsThatWentBadAreNamedOnceAndTheRestAreConverted) {
  const Button& button = GetParam();
  TempDir dir;
  const std::map<std::string, Bytes> good = {{"a.raw", Noise(kInputBytes, 1)},
                                             {"b.raw", Noise(kInputBytes, 2)}};
  for (const auto& [name, bytes] : good)
    WriteFile(dir / name, bytes);
  for (const char* name : {"gone.raw", "folder.raw", "empty.raw"})
    WriteFile(dir / name, Noise(kInputBytes, 3));
  Add({(dir / "a.raw").string(), (dir / "gone.raw").string(), (dir / "folder.raw").string(),
       (dir / "empty.raw").string(), (dir / "b.raw").string()});
  ASSERT_EQ(dialog.RowCount(), 5u);

  // Between "Add" and the button the files change under the list.
  fs::remove(dir / "gone.raw");
  fs::remove(dir / "folder.raw");
  fs::create_directory(dir / "folder.raw");
  WriteFile(dir / "empty.raw", {});
  Press(button.id);

  ASSERT_EQ(messages.size(), 1u);
  const std::string& report = messages[0];
  EXPECT_EQ(report.rfind("2 of 5 files could not be converted:", 0), 0u) << report;
  EXPECT_EQ(
      Occurrences(report, (dir / "gone.raw").string() + ": cannot open: No such file or directory"),
      1u)
      << report;
  EXPECT_EQ(Occurrences(report, (dir / "folder.raw").string() + ": is a directory, not a raw file"),
            1u)
      << report;
  for (const char* quiet : {"a.raw", "b.raw"})
    EXPECT_EQ(Occurrences(report, quiet), 0u) << quiet;
  // The short file is converted, and named under its own heading.
  EXPECT_NE(report.find("\n\n1 of 5 files converted with a warning:\n" +
                        (dir / "empty.raw").string() + ": file is short: expected "),
            std::string::npos)
      << report;

  // A short file is converted with its missing bytes as zeros.
  std::map<std::string, Bytes> converted = good;
  converted["empty.raw"] = {};
  std::map<std::string, Bytes> outputs = Files(dir.path());
  for (const char* input : {"a.raw", "b.raw", "empty.raw"})
    outputs.erase(input);
  EXPECT_EQ(outputs, BatchOutputs(button, converted));
}

// Choosing a named pipe or a device would hang the window: the choice is
// refused at once, the rows added before it stay and the rest is dropped.
TEST(DialogAdd, RefusesNamedPipesAndDevicesAtOnce) {
  TempDir dir;
  WriteFile(dir / "a.raw", Noise(kInputBytes, 1));
  WriteFile(dir / "b.raw", Noise(kInputBytes, 2));
  ASSERT_EQ(mkfifo((dir / "pipe.raw").c_str(), 0600), 0);
  const struct {
    std::string special;
    std::string message;
  } cases[] = {
      {(dir / "pipe.raw").string(),
       (dir / "pipe.raw").string() + ": is a named pipe, not a raw file"},
      {"/dev/zero", "/dev/zero: is a device, not a raw file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> messages;
    platform::ScopedMessageHandler handler(
        [&](const platform::MessageRequest& request) { messages.push_back(request.text); });
    CConverterDlg dialog;
    dialog.Create();
    const std::vector<std::string> chosen = {(dir / "a.raw").string(), c.special,
                                             (dir / "b.raw").string()};
    platform::ScopedFileChooser chooser(
        [&](const platform::FileDialogRequest&) -> std::optional<std::vector<std::string>> {
          return chosen;
        });
    dialog.ItemAs<QAbstractButton>(control::kAdd)->click();
    EXPECT_EQ(dialog.RowCount(), 1u) << c.special;
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
}

// Writes past 64 KiB fail for this process and the tools it starts while the
// object lives, as on a quota; the earlier limit comes back afterwards.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit limit{64 << 10, previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
};

TEST_P(DialogBatch, OutputsThatCannotBeWrittenLeaveEarlierFilesAsTheyWere) {
  const Button& button = GetParam();
  TempDir dir;
  WriteFile(dir / "a.raw", Noise(kInputBytes, 1));
  Add({(dir / "a.raw").string()});
  // Every output of the row, each with an earlier file of its name.
  std::map<std::string, Bytes> before;
  for (const auto& [name, bytes] : BatchOutputs(button, {{"a.raw", Noise(kInputBytes, 1)}})) {
    before[name] = Bytes(100, 0x5A);
    WriteFile(dir / name, before[name]);
  }
  before["a.raw"] = Noise(kInputBytes, 1);
  {
    FileSizeLimit limit;
    Press(button.id);
  }

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("1 of 1 file could not be converted:\n" + (dir / "a.raw").string() +
                                  ": cannot write ",
                              0),
            0u)
      << messages[0];
  EXPECT_NE(messages[0].find("File too large"), std::string::npos) << messages[0];
  EXPECT_EQ(Files(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DialogBatch, ::testing::ValuesIn(kButtons),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelva
