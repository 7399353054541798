// Crash handling on Linux: fatal signals and std::terminate write a dump into the log folder,
// log one line, start the crash-report uploader and the crash-message helper, and end the
// process. Everything that runs after a fault uses only async-signal-safe calls on buffers
// prepared at installation; the windows are not closed (Qt cannot be called from a signal
// handler), the message comes from a separate process instead.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <QApplication>
#include <QMessageBox>

#include "myutils.h"
#include "pelmar/Platform.h"

QString crashVersionText;
QString crashDumpDir;
QStringList crashUploadArgs;
const char kCrashMessage[] = "程序异常，即将退出。";
const char kCrashMessageArg[] = "--crash-message";
void (*crashHandlerProbe)() = nullptr;

namespace {

constexpr size_t kPathMax = 4096;
constexpr size_t kArgMax = 512;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// Everything the handler reads, prepared while the program is still sane.
struct CrashState {
  char dumpDir[kPathMax];
  char version[kArgMax];
  char uploader[kPathMax];
  char messageProgram[kPathMax];
  char logFiles[3][kPathMax];  // the glog links of INFO, WARNING and ERROR
  char args[4][kArgMax];
  char exceptionText[kArgMax];
  int64_t utcOffset;
};
CrashState g_state;
std::atomic<int> g_armed{0};
alignas(16) char g_altStack[1 << 16];

void copyText(char* dst, size_t cap, const QByteArray& src) {
  const size_t n = std::min(static_cast<size_t>(src.size()), cap - 1);
  std::memcpy(dst, src.constData(), n);
  dst[n] = '\0';
}

// Fixed buffer that formats text and numbers without allocating, written out with write(2).
class Out {
 public:
  explicit Out(int fd = -1) : fd_(fd) {}
  ~Out() { flush(); }
  Out& put(const char* s) {
    while (*s) putc(*s++);
    return *this;
  }
  Out& putc(char c) {
    if (n_ == sizeof(buf_) - 1) {
      if (fd_ < 0) return *this;  // text mode: keep what fits
      flush();
    }
    buf_[n_++] = c;
    return *this;
  }
  Out& dec(int64_t v, int width = 0) {
    char tmp[24];
    int i = 0;
    const bool neg = v < 0;
    uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      tmp[i++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    while (i < width) tmp[i++] = '0';
    if (neg) putc('-');
    while (i) putc(tmp[--i]);
    return *this;
  }
  Out& hex(uint64_t v, int width = 16) {
    put("0x");
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
      putc("0123456789abcdef"[(v >> shift) & 0xF]);
    return *this;
  }
  void flush() {
    size_t done = 0;
    while (fd_ >= 0 && done < n_) {
      const ssize_t w = ::write(fd_, buf_ + done, n_ - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    n_ = 0;
  }
  // Text mode: the caller takes the characters as a C string.
  const char* text() {
    buf_[n_] = '\0';
    return buf_;
  }

 private:
  int fd_;
  char buf_[1024];
  size_t n_ = 0;
};

// Local calendar time of a UTC second count, with a fixed offset from UTC.
struct LocalTime {
  int64_t year;
  int month, day, hour, minute, second;
};

LocalTime localTime(int64_t utc, int64_t offset) {
  const int64_t local = utc + offset;
  int64_t z = local / 86400;
  int64_t secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --z;
  }
  // Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2);
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  return t;
}

void putDumpName(Out& out, const char* dir, const char* version, int64_t utc, int64_t offset) {
  const LocalTime t = localTime(utc, offset);
  out.put(dir).put("/dump_").put(version).putc('_');
  out.dec(t.year, 4).putc('-').dec(t.month, 2).putc('-').dec(t.day, 2).putc('_');
  out.dec(t.hour, 2).putc('-').dec(t.minute, 2).putc('-').dec(t.second, 2).put(".dmp");
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    default:
      return "none";
  }
}

void writeRegisters(Out& out, const ucontext_t* uc) {
  out.put("registers:\n");
  if (!uc) {
    out.put("  not available\n");
    return;
  }
#if defined(__x86_64__)
  static const struct {
    const char* name;
    int index;
  } regs[] = {{"rax", REG_RAX}, {"rbx", REG_RBX},   {"rcx", REG_RCX}, {"rdx", REG_RDX},
              {"rsi", REG_RSI}, {"rdi", REG_RDI},   {"rbp", REG_RBP}, {"rsp", REG_RSP},
              {"r8", REG_R8},   {"r9", REG_R9},     {"r10", REG_R10}, {"r11", REG_R11},
              {"r12", REG_R12}, {"r13", REG_R13},   {"r14", REG_R14}, {"r15", REG_R15},
              {"rip", REG_RIP}, {"eflags", REG_EFL}};
  for (const auto& r : regs) {
    out.put("  ")
        .put(r.name)
        .put(" = ")
        .hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index]))
        .putc('\n');
  }
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i)
    out.put("  x").dec(i).put(" = ").hex(uc->uc_mcontext.regs[i]).putc('\n');
  out.put("  sp = ").hex(uc->uc_mcontext.sp).put("\n  pc = ").hex(uc->uc_mcontext.pc).putc('\n');
#else
  out.put("  not recorded on this architecture\n");
#endif
}

void copyFileInto(const char* path, int fd) {
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(in, buf, sizeof(buf));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    Out o(fd);
    for (ssize_t i = 0; i < r; ++i) o.putc(buf[i]);
  }
  ::close(in);
}

void writeDump(int fd, int sig, const siginfo_t* info, const ucontext_t* uc) {
  {
    Out out(fd);
    out.put("PelMar crash dump\npid: ").dec(getpid()).put("\nthread: ").dec(syscall(SYS_gettid));
    out.put("\nsignal: ").dec(sig).put(" (").put(signalName(sig)).put(")\n");
    if (info) {
      out.put("code: ").dec(info->si_code).put("\naddress: ");
      out.hex(reinterpret_cast<uint64_t>(info->si_addr)).putc('\n');
    }
    if (g_state.exceptionText[0]) out.put("exception: ").put(g_state.exceptionText).putc('\n');
    writeRegisters(out, uc);
    out.put("backtrace:\n");
  }
  void* frames[64];
  const int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, fd);
  {
    Out out(fd);
    out.put("memory map:\n");
  }
  copyFileInto("/proc/self/maps", fd);
}

// One line in glog's own layout, at error level, to standard error and the open log files.
void writeLogLine(const char* dumpName) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const LocalTime t = localTime(now.tv_sec, g_state.utcOffset);
  Out line;
  line.putc('E').dec(t.year, 4).dec(t.month, 2).dec(t.day, 2).putc(' ').dec(t.hour, 2).putc(':');
  line.dec(t.minute, 2).putc(':').dec(t.second, 2).putc('.').dec(now.tv_nsec / 1000, 6).putc(' ');
  line.dec(syscall(SYS_gettid)).put(" myutils_crash.cpp:").dec(__LINE__);
  line.put("] unhandled exception, dump: ").put(dumpName).putc('\n');
  const char* text = line.text();
  Out(STDERR_FILENO).put(text);
  for (const char* path : g_state.logFiles) {
    if (!path[0]) continue;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) continue;
    Out(fd).put(text);
    ::close(fd);
  }
}

// vfork: no fork handlers run (a crash inside malloc must not deadlock us); the child only
// execs. Nobody waits for it: it outlives this process.
void startDetached(char* const argv[]) {
  if (vfork() == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
}

void restoreDefaultsAndAbort() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  abort();
}

[[noreturn]] void handleCrash(int sig, const siginfo_t* info, const ucontext_t* uc) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Out name;
  putDumpName(name, g_state.dumpDir, g_state.version, now.tv_sec, g_state.utcOffset);
  const char* dumpName = name.text();

  const int fd = ::open(dumpName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    writeDump(fd, sig, info, uc);
    ::close(fd);
  }
  writeLogLine(dumpName);
  // glog writes every line through (no buffered severities), so there is nothing to flush.

  char* upload[] = {g_state.uploader, g_state.args[0], g_state.args[1],
                    g_state.args[2],  g_state.args[3], nullptr};
  startDetached(upload);
  if (crashHandlerProbe) crashHandlerProbe();
  if (g_state.messageProgram[0]) {
    char arg[sizeof(kCrashMessageArg)];
    std::memcpy(arg, kCrashMessageArg, sizeof(kCrashMessageArg));
    char* message[] = {g_state.messageProgram, arg, nullptr};
    startDetached(message);
  }
  _exit(128 + (sig ? sig : SIGABRT));
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
  if (!g_armed.exchange(0)) restoreDefaultsAndAbort();
  handleCrash(sig, info, static_cast<const ucontext_t*>(context));
}

void onTerminate() {
  if (!g_armed.exchange(0)) restoreDefaultsAndAbort();
  // Not in a signal handler: the exception may be looked at with ordinary C++.
  QByteArray what = "no active exception";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = QByteArray("std::exception: ") + ex.what();
    } catch (...) {
      what = "unknown exception type";
    }
  }
  copyText(g_state.exceptionText, sizeof(g_state.exceptionText), what);
  ucontext_t uc{};  // getcontext saves only the callee-saved registers; the rest read 0
  const bool haveContext = getcontext(&uc) == 0;
  handleCrash(0, nullptr, haveContext ? &uc : nullptr);
}

}  // namespace

std::string crashDumpName(const std::string& dir, const std::string& version, int64_t utcSeconds,
                          int64_t offsetSeconds) {
  Out out;
  putDumpName(out, dir.c_str(), version.c_str(), utcSeconds, offsetSeconds);
  return out.text();
}

void installCrashHandlers(const CrashHelpers& helpers) {
  copyText(g_state.dumpDir, kPathMax, crashDumpDir.toLocal8Bit());
  copyText(g_state.version, kArgMax, crashVersionText.toLocal8Bit());
  copyText(g_state.uploader, kPathMax,
           (helpers.appDir + "/logRelay" + QString::fromLatin1(pelmar::kExeSuffix)).toLocal8Bit());
  copyText(g_state.messageProgram, kPathMax, helpers.messageProgram.toLocal8Bit());
  const char* severities[] = {"INFO", "WARNING", "ERROR"};
  for (int i = 0; i < 3; ++i) {
    copyText(g_state.logFiles[i], kPathMax,
             helpers.logDir.isEmpty()
                 ? QByteArray()
                 : (helpers.logDir + "/" + helpers.logProgram + "." + severities[i]).toLocal8Bit());
  }
  g_state.exceptionText[0] = '\0';

  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  g_state.utcOffset = local.tm_gmtoff;

  // Load the unwinder now: its first use may allocate, which a signal handler must not.
  void* frames[4];
  backtrace(frames, 4);

  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof(g_altStack);
  sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = onFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;  // a fault inside the handler re-enters it
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  std::set_terminate(onTerminate);
  g_armed.store(1);
}

void setCrashUploadArgs(const QStringList& args) {
  crashUploadArgs = args;
  for (int i = 0; i < 4; ++i) {
    copyText(g_state.args[i], kArgMax, i < args.size() ? args[i].toLocal8Bit() : QByteArray());
  }
}

int runCrashMessage() {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("PelMar"), QString::fromUtf8(kCrashMessage),
                  QMessageBox::Ok);
  box.exec();
  return 0;
}
