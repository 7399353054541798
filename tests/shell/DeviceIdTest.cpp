// Device identity: selection and formatting over injected tables, and the real lookup
// compared with what `ip route get` and /sys/class/net report.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <string>

#include "myutils.h"

namespace {

// Checks the device id in two layers. Formatting and adapter selection run on tables written in
// the tests, so their results do not depend on the machine. The full lookup by target address is
// then compared with an id built separately from the ip command and sysfs, and with the empty
// result for bad addresses. Cases that need an outside command or a new network namespace are
// skipped where these cannot be had.
TEST(DeviceId, formatsTheFirstSixBytesInUpperCase) {
  struct Row {
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  const Row rows[] = {
      {{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}, "0A-1B-2C-3D-4E-5F"},
      {{0, 0, 0, 0, 0, 0}, "00-00-00-00-00-00"},
      {{0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88}, "FF-EE-DD-CC-BB-AA"},  // longer: six only
      {{0x01, 0x02, 0x03}, ""},                                                 // too short: no id
      {{}, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(formatMac(r.bytes), r.expected);
}

TEST(DeviceId, selectsTheAdapterOfTheRoutedInterface) {
  const std::vector<InterfaceEntry> interfaces = {
      {1, "{lo}"}, {2, "{eth1}"}, {3, "{wlan0}"}, {4, "{eth10}"}};
  const std::vector<AdapterEntry> adapters = {
      {"{lo}", {0, 0, 0, 0, 0, 0}},
      {"{eth1}", {0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
      {"{wlan0}", {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}},
      {"{eth10}", {0x10, 0x10, 0x10, 0x10, 0x10, 0x10}},
  };
  struct Row {
    const char* what;
    int best;
    const char* expected;
  };
  // Index 3 leads to the name {wlan0} and from there to that adapter's bytes. The closing brace
  // keeps {eth1} from being found inside {eth10}. Index 99 falls back to {lo}, whose bytes are all
  // zero.
  const Row rows[] = {
      {"route through the wireless adapter", 3, "A0-B1-C2-D3-E4-F5"},
      {"wired", 2, "11-11-11-11-11-11"},
      {"eth1 does not match inside eth10", 4, "10-10-10-10-10-10"},
      {"unknown index: the first entry", 99, "00-00-00-00-00-00"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(selectAdapterMac(r.best, interfaces, adapters), r.expected) << r.what;

  EXPECT_EQ(selectAdapterMac(1, {}, adapters), "") << "empty interface table";
  EXPECT_EQ(selectAdapterMac(3, interfaces, {{"{eth1}", {1, 2, 3, 4, 5, 6}}}), "")
      << "no adapter matches";
  // The nameless adapter stands before the real match, so the result shows that the first match in
  // table order wins.
  EXPECT_EQ(selectAdapterMac(3, interfaces, {{"", {1, 2, 3, 4, 5, 6}}, adapters[2]}),
            "01-02-03-04-05-06")
      << "an adapter without a name matches at once";
  EXPECT_EQ(selectAdapterMac(3, interfaces, {}), "") << "no adapters";
}

// What `ip route get` names for the target, as the id text; empty when it has no route.
std::string idFromIpRoute(const QString& target) {
  QProcess ip;
  ip.start("ip", {"-o", "route", "get", target});
  if (!ip.waitForFinished(10000) || ip.exitCode() != 0) return {};
  const QStringList words =
      QString::fromLocal8Bit(ip.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  // The interface name is the word after "dev"; the bounds check below covers output that ends
  // with that word.
  const int at = words.indexOf("dev");
  if (at < 0 || at + 1 >= words.size()) return {};
  QFile address("/sys/class/net/" + words[at + 1] + "/address");
  if (!address.open(QIODevice::ReadOnly)) return {};
  // The sysfs text ends with a newline and uses lower case and colons, so a0:b1 becomes A0-B1 to
  // match the id format.
  return QString::fromLatin1(address.readAll()).trimmed().toUpper().replace(':', '-').toStdString();
}

TEST(DeviceId, realLookupEqualsTheDeviceThatIpRouteNames) {
  if (QProcess::execute("ip", {"-V"}) != 0) GTEST_SKIP() << "no ip command";
  for (const char* target : {"127.0.0.1", "8.8.8.8", "192.0.2.1"}) {
    std::string mac;
    readAdapterMacFor(target, mac);
    EXPECT_EQ(mac, idFromIpRoute(target)) << target;
    if (!mac.empty()) {
      // Six pairs of digits and five dashes make 17 characters.
      EXPECT_EQ(mac.size(), 17u);
    }
  }
  std::string loopback;
  readAdapterMacFor("127.0.0.1", loopback);
  EXPECT_EQ(loopback, "00-00-00-00-00-00");
}

TEST(DeviceId, noAddressOrNoRouteGivesAnEmptyId) {
  for (const char* target : {"", "not-an-address", "8.8.8", "300.1.1.1"}) {
    // Starts non-empty to prove that a failed lookup clears the caller's string instead of leaving
    // it alone.
    std::string mac = "stale";
    readAdapterMacFor(target, mac);
    EXPECT_EQ(mac, "") << target;
    EXPECT_EQ(routeInterfaceIndex(target), -1) << target;
  }
  // A network namespace of its own has no routes at all (its loopback is down).
  const QString probe = QStringLiteral(PELMAR_CHILDREN_DIR "/pelmar_device_probe");
  QProcess p;
  // The -r option maps the user to root in a new user namespace, which lets an ordinary user
  // create the network namespace where the system permits it.
  p.start("unshare", {"-rn", probe, "8.8.8.8"});
  if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    GTEST_SKIP() << "cannot run in a new network namespace: "
                 << p.readAllStandardError().toStdString();
  }
  EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(), "[]");
}

}  // namespace
