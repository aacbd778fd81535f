// An output file over a C++ stream that the caller owns: the writers fill it as any other output,
// and a failed conversion leaves in the stream what was delivered before the failure.
#pragma once

#include <ostream>
#include <string>

#include "platform/stdio_file.h"

namespace morvane::detail {

class StreamFile : public CStdioFile {
 public:
  // In text mode every "\n" written reaches the stream as CR LF.
  StreamFile(std::ostream& stream, bool textMode);

  // Delivers what is pending and flushes the stream; raises when the stream failed.
  void Close() override;
  void Abort() override;
  // The stream is the caller's: nothing is deleted.
  void Discard() override { Abort(); }
  std::string GetFilePath() const override { return "the output stream"; }

 protected:
  void Deliver(const char* bytes, std::size_t count) override;

 private:
  CFileException StreamFailure() const;

  std::ostream& stream_;
  bool open_ = true;
};

}  // namespace morvane::detail
