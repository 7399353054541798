// The object-store client against the local fake of the storage service.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "FakeStore.h"
#include "LogCapture.h"
#include "pelmar/ObjectStore.h"

using pelmar::ObjectStoreClient;
using pelmar::test::FakeStore;
using pelmar::test::LogCapture;

namespace {

const QString kPrefix = QStringLiteral("PELMAR/testEnvironment/");

// Key names in the service's order, by UTF-8 bytes. By UTF-16 code units U+1F600 (a surrogate
// pair starting 0xD83D) would sort before U+E000 and U+FFFD.
const QString kByteOrderPrefix = QStringLiteral("keyOrder/");
// The last name is the fourth with "b" added, so a name that is the beginning of another must come
// before it.
const QStringList kByteOrderNames = {QStringLiteral("a"), QString(QChar(0xE000)),
                                     QString(QChar(0xFFFD)), QString::fromUcs4(U"\U0001F600"),
                                     QString::fromUcs4(U"\U0001F600") + "b"};

// The seed fixes the sequence, so each run of a test sends the same bytes.
QByteArray randomBytes(int size, quint32 seed) {
  QByteArray data(size, '\0');
  QRandomGenerator gen(seed);
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(gen.bounded(256));
  return data;
}

// A file that cannot be opened reads as empty, so comparing the result with content that is not
// empty fails for a missing file too.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The arguments of one progress call, in the order in which getObject passes them.
struct Progress {
  qint64 increment, transferred, total;
};

// The fixture starts one store per test suite, not per test. Objects that a test puts therefore
// stay for later tests of the same suite. The parameterised suite below gets a store of its own,
// and its tests put no objects, so its exact counts of 25 keys and 8 folders hold whatever the
// plain tests add.
class ObjectStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = std::make_unique<FakeStore>();
    // Returning here leaves the report to SetUp, which fails each test with the store's own
    // reason.
    if (!store_->running()) return;
    store_->trustCertificate();
    // Release folders, help folders and ignored folders, each with a few objects.
    for (const char* folder : {"1.2.001r", "1.2.005r", "1.3.001i", "1.3.002d", "1.4.001r",
                               "1.4.012r", "MN_10", "MN_9"}) {
      // The content of each object is its folder and file name, such as "1.4.012r/readme.txt",
      // which a download test compares. Three files in each of 8 folders make 24 keys.
      for (const char* file : {"a.zip", "b.zip", "readme.txt"})
        store_->putObject(kPrefix + folder + "/" + file, QByteArray(folder) + "/" + file);
    }
    // This text is 16 bytes long. The listing test expects that size, and the bounded download
    // relies on its being above 10. It is also the 25th key below kPrefix.
    store_->putObject(kPrefix + "notes.txt", "top-level object");
    for (const QString& name : kByteOrderNames) store_->putObject(kByteOrderPrefix + name, "x");
    // This key lies outside kPrefix, so a listing that ignored the prefix would show it and break
    // the counts.
    store_->putObject("PELMAR/officialEnvironment/9.9.9r/9.9.9.zip", "other environment");
  }
  static void TearDownTestSuite() { store_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(store_->running()) << store_->failure().toStdString();
    // Slow, cut or failing replies set by the test before would otherwise carry over, because the
    // store is shared.
    ASSERT_TRUE(store_->clearBehaviours());
    ASSERT_TRUE(tmp_.isValid());
  }

  // Each call builds a new client from the store's current configuration, so options given in one
  // call do not reach the next.
  static ObjectStoreClient client(pelmar::ClientOptions options = {}) {
    return ObjectStoreClient(store_->config(), options);
  }

  static std::unique_ptr<FakeStore> store_;
  // Unlike the store, the folder is new for each test, so checks that a file is absent are not
  // upset by earlier downloads.
  QTemporaryDir tmp_;
};
std::unique_ptr<FakeStore> ObjectStore::store_;

// This is byte order and not number order: "MN_10/" comes before "MN_9/" because '1' is less than
// '9', and the digits come before the letters. The list is defined after kPrefix because it is
// built from it when the program starts.
const QStringList kFolders = {kPrefix + "1.2.001r/", kPrefix + "1.2.005r/", kPrefix + "1.3.001i/",
                              kPrefix + "1.3.002d/", kPrefix + "1.4.001r/", kPrefix + "1.4.012r/",
                              kPrefix + "MN_10/",    kPrefix + "MN_9/"};

// The listing cases run against a service that sends NextMarker on every truncated page and
// against one that pages exactly as S3 does (no NextMarker without a delimiter).
class ObjectStoreListing : public ObjectStore,
                           public ::testing::WithParamInterface<FakeStore::Paging> {
 protected:
  // The base SetUp comes first because it checks that the store runs before setPaging talks to it.
  void SetUp() override {
    ObjectStore::SetUp();
    ASSERT_TRUE(store_->setPaging(GetParam()));
  }
};

INSTANTIATE_TEST_SUITE_P(Paging, ObjectStoreListing,
                         ::testing::Values(FakeStore::Paging::NextMarkerAlways,
                                           FakeStore::Paging::S3),
                         [](const ::testing::TestParamInfo<FakeStore::Paging>& info) {
                           // The text becomes the end of the test name, where GoogleTest accepts
                           // letters and digits but no punctuation such as a hyphen.
                           return info.param == FakeStore::Paging::S3 ? "S3" : "NextMarkerAlways";
                         });

TEST_P(ObjectStoreListing, ListingOverSeveralPagesHasEveryPrefixOnceInServiceOrder) {
  const auto all = client().listAllObjects(kPrefix, "/", 2);
  ASSERT_TRUE(all.ok) << pelmar::describeStoreError(all.error).toStdString();
  EXPECT_EQ(all.result.pages, 5);  // 8 prefixes and 1 object, 2 per page
  EXPECT_EQ(all.result.commonPrefixes, kFolders);
  ASSERT_EQ(all.result.objects.size(), 1);
  EXPECT_EQ(all.result.objects[0].key, kPrefix + "notes.txt");
  EXPECT_EQ(all.result.objects[0].size, 16);
  EXPECT_TRUE(all.result.objects[0].lastModified.endsWith("Z"));
  EXPECT_FALSE(all.result.truncated);

  // Every request after the first carried the previous page's next marker.
  const auto requests = store_->requests();
  ASSERT_GE(requests.size(), 5);
  // The request log is not cleared before this test, so the five newest entries are taken as the
  // five pages of the listing above.
  const auto last = requests.mid(requests.size() - 5);
  // The first request carries an empty marker, which means from the beginning. The "&" in the
  // pattern shows that nothing stands between "marker=" and the next parameter.
  EXPECT_TRUE(last[0].target.contains("marker=&")) << last[0].target.toStdString();
  // Page one holds 1.2.001r/ and 1.2.005r/, so the second request starts after the latter. In the
  // query each "/" is written as %2F.
  EXPECT_TRUE(last[1].target.contains("marker=PELMAR%2FtestEnvironment%2F1.2.005r%2F"))
      << last[1].target.toStdString();
  for (const auto& r : last) EXPECT_EQ(r.status, 200);

  // One page at the service's default size gives the same listing.
  const auto one = client().listObjects({kPrefix, "/", QString(), 0});
  ASSERT_TRUE(one.ok);
  EXPECT_FALSE(one.result.truncated);
  EXPECT_EQ(one.result.commonPrefixes, kFolders);
}

TEST_P(ObjectStoreListing, PagesEndAtTheirMarkerAndTheNextStartsAfterIt) {
  // The four values are prefix, delimiter, marker and page size; an empty marker starts at the
  // first key.
  const auto first = client().listObjects({kPrefix, "/", QString(), 3});
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(first.result.truncated);
  EXPECT_EQ(first.result.commonPrefixes, kFolders.mid(0, 3));
  EXPECT_EQ(first.result.nextMarker, kFolders[2]);

  // Keys below a prefix that is the marker are not rolled up into it again.
  const auto next = client().listObjects({kPrefix, "/", first.result.nextMarker, 3});
  ASSERT_TRUE(next.ok);
  // "1.3.001i/a.zip" sorts after the marker "1.3.001i/", so plain key comparison would bring that
  // folder back. The page has to begin with 1.3.002d/ and go on to 1.4.001r/ and 1.4.012r/.
  EXPECT_EQ(next.result.commonPrefixes, kFolders.mid(3, 3));

  // Without a delimiter the keys come one by one, in byte order.
  const auto flat = client().listObjects({kPrefix + "1.2.001r/", QString(), QString(), 0});
  ASSERT_TRUE(flat.ok);
  ASSERT_EQ(flat.result.objects.size(), 3);
  EXPECT_EQ(flat.result.objects[0].key, kPrefix + "1.2.001r/a.zip");
  EXPECT_EQ(flat.result.objects[2].key, kPrefix + "1.2.001r/readme.txt");
  EXPECT_TRUE(flat.result.commonPrefixes.isEmpty());
}

TEST_F(ObjectStore, AWrongKeyPairIsRejected) {
  // The key id stays valid, so the service knows the key and refuses only the signature. The
  // unknown id further down gives a different code.
  pelmar::StorageConfig wrongSecret = store_->config();
  wrongSecret.accessKeySecret += "x";
  const auto bad = ObjectStoreClient(wrongSecret).listObjects({kPrefix, "/", QString(), 0});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error.code, "SignatureDoesNotMatch");
  EXPECT_EQ(bad.error.httpStatus, 403);
  EXPECT_FALSE(bad.error.requestId.isEmpty());

  pelmar::StorageConfig wrongId = store_->config();
  wrongId.accessKeyId = "LTAI-unknown";
  const auto got =
      ObjectStoreClient(wrongId).getObject(kPrefix + "notes.txt", tmp_.filePath("notes.txt"));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error.code, "InvalidAccessKeyId");
  // A refused download must not leave a file, not even an empty one or one holding the error
  // document.
  EXPECT_FALSE(QFile::exists(tmp_.filePath("notes.txt")));
}

TEST_F(ObjectStore, DownloadReportsMonotonicProgressOnTheCallingThreadEndingAtTheTotal) {
  const QByteArray package = randomBytes(2500 * 1000, 7);
  const QString key = kPrefix + "1.4.012r/1.4.012.zip";
  ASSERT_TRUE(store_->putObject(key, package));
  // The reply is slowed so that the 2,500,000 bytes arrive over some time and progress comes in
  // several calls. With a reply in one piece the check for at least three calls could fail.
  ASSERT_TRUE(store_->setObjectBehaviour(key, FakeStore::slow(256 * 1024, 30)));
  QVector<Progress> calls;
  bool onCallingThread = true;
  QThread* const self = QThread::currentThread();
  const QString local = tmp_.filePath("1.4.012.zip");
  const auto got = client().getObject(key, local, [&](qint64 inc, qint64 done, qint64 total) {
    // The flag is joined with &&, so a single call on another thread leaves it false to the end.
    // The result is checked once, after the download.
    onCallingThread = onCallingThread && QThread::currentThread() == self;
    calls.append({inc, done, total});
  });
  ASSERT_TRUE(got.ok) << pelmar::describeStoreError(got.error).toStdString();
  EXPECT_EQ(got.result.bytes, package.size());
  EXPECT_EQ(readAll(local), package);
  EXPECT_TRUE(onCallingThread);
  ASSERT_GE(calls.size(), 3);
  qint64 sum = 0;
  qint64 before = 0;
  for (const Progress& p : calls) {
    // The comparison is strict and starts from 0, so a call that reports no new bytes fails as
    // well as one that goes back.
    EXPECT_GT(p.transferred, before);
    EXPECT_EQ(p.total, package.size());
    sum += p.increment;
    // The increments have to add up to the transferred count at each call, so a caller may use
    // either of the two.
    EXPECT_EQ(sum, p.transferred);
    before = p.transferred;
  }
  EXPECT_EQ(calls.last().transferred, package.size());
}

TEST_F(ObjectStore, DownloadWithoutAnnouncedLengthEndsAtItsSize) {
  const QString key = kPrefix + "1.4.012r/readme.txt";
  ASSERT_TRUE(store_->setObjectBehaviour(key, FakeStore::noLength()));
  QVector<Progress> calls;
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  // The limit of 0 does not mean zero bytes: the 19 bytes of the object arrive in full. Only a
  // positive limit is used to bound a download, as in the test with 10.
  const auto got = client().getObject(key, &sink, 0, [&](qint64 inc, qint64 done, qint64 total) {
    calls.append({inc, done, total});
  });
  ASSERT_TRUE(got.ok) << pelmar::describeStoreError(got.error).toStdString();
  EXPECT_EQ(sink.data(), "1.4.012r/readme.txt");
  ASSERT_FALSE(calls.isEmpty());
  // With no length announced the total is not known in advance, so only the last call is checked:
  // by then it must equal the size received.
  EXPECT_EQ(calls.last().transferred, calls.last().total);
  EXPECT_EQ(calls.last().total, sink.data().size());
}

TEST_F(ObjectStore, ACutOffDownloadFailsAndLeavesTheEarlierFile) {
  const QString key = kPrefix + "1.4.001r/cut.zip";
  ASSERT_TRUE(store_->putObject(key, randomBytes(200 * 1000, 3)));
  // The reply breaks off after 50,000 of 200,000 bytes, so the client has to notice the missing
  // rest by itself and give kErrIncomplete.
  ASSERT_TRUE(store_->setObjectBehaviour(key, FakeStore::cutAfter(50 * 1000)));
  const QString local = tmp_.filePath("cut.zip");
  {
    // The block closes the file before the download starts, so its text is on disk and no handle
    // is open on the target.
    QFile earlier(local);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier complete file");
  }
  const auto got = client().getObject(key, local);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error.code, pelmar::kErrIncomplete) << got.error.message.toStdString();
  // The old content survives only if the incoming bytes are kept apart from the target until they
  // are complete. Writing straight into the target would have destroyed it.
  EXPECT_EQ(readAll(local), "earlier complete file");
  // Hidden files are listed too, so a temporary file left behind by the failed download would show
  // up here.
  EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cut.zip"});
}

TEST_F(ObjectStore, ASilentServiceEndsAtTheIdleTimeout) {
  const QString key = kPrefix + "1.4.001r/stall.zip";
  ASSERT_TRUE(store_->putObject(key, randomBytes(100 * 1000, 4)));
  ASSERT_TRUE(store_->setObjectBehaviour(key, FakeStore::stallAfter(1000, 20)));
  pelmar::ClientOptions quick;
  // The idle limit runs while no data comes. It is kept far below the length of the stall so that
  // the client, and not the service, ends the transfer.
  quick.idleTimeoutMs = 400;
  const auto got = client(quick).getObject(key, tmp_.filePath("stall.zip"));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error.code, pelmar::kErrTimeout);
  EXPECT_FALSE(QFile::exists(tmp_.filePath("stall.zip")));

  // A service that keeps sending, but too slowly, ends at the overall limit.
  ASSERT_TRUE(store_->setObjectBehaviour(key, FakeStore::slow(1000, 100)));
  pelmar::ClientOptions capped;
  // Here the idle limit keeps its default. Data that keeps trickling in would not trip an idle
  // limit, so the overall one is needed.
  capped.totalTimeoutMs = 500;
  const auto slow = client(capped).getObject(key, tmp_.filePath("stall.zip"));
  EXPECT_FALSE(slow.ok);
  EXPECT_EQ(slow.error.code, pelmar::kErrTimeout);
  // Both limits give the code kErrTimeout; only the message shows that the overall one ended the
  // download.
  EXPECT_TRUE(slow.error.message.contains("longer than")) << slow.error.message.toStdString();

  ASSERT_TRUE(store_->setListingBehaviour("*", {{"mode", "stall"}, {"seconds", 20}}));
  // Listings obey the same idle limit as downloads.
  const auto listing = client(quick).listObjects({kPrefix, "/", QString(), 0});
  EXPECT_FALSE(listing.ok);
  EXPECT_EQ(listing.error.code, pelmar::kErrTimeout);
}

TEST_F(ObjectStore, ErrorRepliesGiveCodeMessageAndRequestId) {
  const QString key = kPrefix + "1.4.012r/1.4.012.zip";
  ASSERT_TRUE(store_->setObjectBehaviour(
      key, FakeStore::errorReply(503, "ServiceUnavailable", "Please reduce your request rate.")));
  const auto got = client().getObject(key, tmp_.filePath("x.zip"));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error.code, "ServiceUnavailable");
  EXPECT_EQ(got.error.message, "Please reduce your request rate.");
  EXPECT_EQ(got.error.httpStatus, 503);
  // The id must be the one that the store logged for this very request, so that a report can be
  // matched with the service's own log.
  EXPECT_EQ(got.error.requestId, store_->requests().last().requestId);
  // The text begins with a comma and has code, message and request id, but not the HTTP status
  // 503.
  EXPECT_EQ(pelmar::describeStoreError(got.error),
            ",code:ServiceUnavailable,message:Please reduce your request rate.,requestId:" +
                got.error.requestId);

  const auto missing = client().getObject(kPrefix + "no/such.zip", tmp_.filePath("y.zip"));
  EXPECT_EQ(missing.error.code, "NoSuchKey");
  EXPECT_EQ(missing.error.httpStatus, 404);

  // A page that fails ends listAllObjects, which hands on the service's error with its code and
  // request id.
  ASSERT_TRUE(store_->setListingBehaviour(
      kPrefix, FakeStore::errorReply(500, "InternalError", "We encountered an internal error.")));
  const auto listing = client().listAllObjects(kPrefix, "/");
  EXPECT_FALSE(listing.ok);
  EXPECT_EQ(listing.error.code, "InternalError");
  EXPECT_EQ(listing.error.requestId, store_->requests().last().requestId);

  pelmar::StorageConfig otherBucket = store_->config();
  // The key pair is still good, so the refusal is about the bucket alone.
  otherBucket.bucket = "no-such-bucket";
  EXPECT_EQ(ObjectStoreClient(otherBucket).listObjects({}).error.code, "NoSuchBucket");
}

// The request id comes in the vendor's header or in the S3 one; a reply whose error carries
// no document (here one cut short) has only the header to name it.
TEST_F(ObjectStore, TheRequestIdIsReadFromEitherHeader) {
  const QString key = kPrefix + "1.4.012r/1.4.012.zip";
  for (const char* header : {"x-oss-request-id", "x-amz-request-id"}) {
    SCOPED_TRACE(header);
    ASSERT_TRUE(store_->setRequestIdHeader(QString::fromLatin1(header)));
    // The body ends after three bytes and holds no error document, which leaves the header as the
    // source of the id.
    ASSERT_TRUE(store_->setObjectBehaviour(key, FakeStore::cutAfter(3)));
    const auto cut = client().getObject(key, tmp_.filePath("cut.zip"));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error.code, pelmar::kErrIncomplete);
    // last() needs a list that is not empty, hence the ASSERT before it is called.
    ASSERT_FALSE(store_->requests().isEmpty());
    EXPECT_FALSE(cut.error.requestId.isEmpty());
    EXPECT_EQ(cut.error.requestId, store_->requests().last().requestId);

    // This reply is a full error reply, and its id has to match the log under both header names.
    const auto missing = client().getObject(kPrefix + "no/such.zip", tmp_.filePath("n.zip"));
    EXPECT_EQ(missing.error.code, "NoSuchKey");
    EXPECT_EQ(missing.error.requestId, store_->requests().last().requestId);
  }
}

TEST_P(ObjectStoreListing, AListingThatDoesNotAdvanceEnds) {
  // The service keeps naming the same marker. Following it blindly would ask for the same page
  // without end, so the client has to compare markers and give up with kErrInvalidResponse.
  ASSERT_TRUE(store_->setListingBehaviour("*", FakeStore::repeatMarker()));
  for (const QString& delimiter : {QStringLiteral("/"), QString()}) {
    const auto all = client().listAllObjects(kPrefix, delimiter, 2);
    EXPECT_FALSE(all.ok) << delimiter.toStdString();
    EXPECT_EQ(all.error.code, pelmar::kErrInvalidResponse);
    EXPECT_EQ(all.error.message, "the listing does not advance");
  }
}

TEST_P(ObjectStoreListing, WithoutDelimiterEachPageGoesOnFromTheLastKeyOfThePageBefore) {
  const auto all = client().listAllObjects(kPrefix, QString(), 4);
  ASSERT_TRUE(all.ok) << pelmar::describeStoreError(all.error).toStdString();
  // 8 folders of 3 objects and notes.txt: 25 keys, 4 per page.
  EXPECT_EQ(all.result.pages, 7);
  EXPECT_TRUE(all.result.commonPrefixes.isEmpty());
  QStringList keys;
  for (const auto& o : all.result.objects) keys << o.key;
  ASSERT_EQ(keys.size(), 25);
  EXPECT_EQ(keys.first(), kPrefix + "1.2.001r/a.zip");
  // Page one holds the three files of 1.2.001r and 1.2.005r/a.zip, so index 4 is the first key of
  // page two. A key lost or repeated between the pages would show here.
  EXPECT_EQ(keys[4], kPrefix + "1.2.005r/b.zip");
  EXPECT_EQ(keys.last(), kPrefix + "notes.txt");
  // A set drops duplicates, so a size of 25 proves that no key came twice.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 25);

  // The second request starts after the first page's last key, whether or not the service
  // named it.
  const auto requests = store_->requests();
  ASSERT_GE(requests.size(), 7);
  // The listing made seven requests, 25 keys at 4 per page, so the second one is sixth from the
  // end of the log.
  EXPECT_TRUE(requests[requests.size() - 6].target.contains(
      "marker=PELMAR%2FtestEnvironment%2F1.2.005r%2Fa.zip"))
      << requests[requests.size() - 6].target.toStdString();
}

TEST_P(ObjectStoreListing, MarkersAdvanceInTheByteOrderOfTheirUtf8) {
  // A page size of 1 makes a marker of each name that has a successor; 2 puts the page breaks
  // elsewhere. Compared by UTF-16 units, the step from U+FFFD to U+1F600 would look like a step
  // back and could be taken for a listing that does not advance.
  for (const int pageSize : {1, 2}) {
    QStringList seen;
    const auto all = client().listAllObjects(kByteOrderPrefix, QString(), pageSize);
    ASSERT_TRUE(all.ok) << pageSize << pelmar::describeStoreError(all.error).toStdString();
    for (const auto& o : all.result.objects) seen << o.key.mid(kByteOrderPrefix.size());
    EXPECT_EQ(seen, kByteOrderNames) << pageSize;
  }
}

TEST_P(ObjectStoreListing, ACommonPrefixSentOnTwoPagesIsKeptOnce) {
  // Each folder holds three keys and a page two: most folders straddle two pages.
  ASSERT_TRUE(store_->setListingBehaviour("*", FakeStore::keyPages()));
  QStringList visited;
  int pagesSeen = 0;
  // The callback sees each page after repeated prefixes are taken out, so collecting its prefixes
  // gives each folder once, without a check of its own.
  const auto all = client().listAllObjects(kPrefix, "/", 2, [&](const auto& page) {
    ++pagesSeen;
    visited += page.commonPrefixes;
  });
  ASSERT_TRUE(all.ok) << pelmar::describeStoreError(all.error).toStdString();
  EXPECT_EQ(all.result.pages, 13);  // 25 keys, 2 per page
  // Pages that bring nothing new are reported too. Page two ends with 1.2.005r/a.zip and page
  // three holds the other two files of that folder, so page three has no prefix left but still
  // counts.
  EXPECT_EQ(pagesSeen, 13);
  EXPECT_EQ(all.result.commonPrefixes, kFolders);
  EXPECT_EQ(visited, kFolders);
  ASSERT_EQ(all.result.objects.size(), 1);
  EXPECT_EQ(all.result.objects[0].key, kPrefix + "notes.txt");

  // The service did repeat them: one page alone shows a folder that the page before had.
  const auto first = client().listObjects({kPrefix, "/", QString(), 2});
  const auto second = client().listObjects({kPrefix, "/", first.result.nextMarker, 2});
  ASSERT_TRUE(first.ok && second.ok);
  // value(0) gives an empty string for an empty list, where operator[] would be invalid, so a page
  // without prefixes fails the comparison and does not stop the program.
  EXPECT_EQ(first.result.commonPrefixes.value(0), kFolders[0]);
  EXPECT_EQ(second.result.commonPrefixes.value(0), kFolders[0]);
}

TEST_F(ObjectStore, InMemoryDownloadsAreBounded) {
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  // The object has 16 bytes and the limit is 10, so the download has to fail and not give a
  // shortened result.
  const auto got = client().getObject(kPrefix + "notes.txt", &sink, 10);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error.code, pelmar::kErrTooLarge);
}

TEST_F(ObjectStore, TheSecretIsInNoLogLineAndNoRequest) {
  LogCapture log;
  // Clearing the log first makes the count and the header checks below apply to the requests of
  // this test alone.
  ASSERT_TRUE(store_->clearRequestLog());
  // One download is cut short, one key is missing and one signature is wrong, so the log lines
  // written on failure are searched as well as those of success. The results themselves do not
  // matter here.
  ASSERT_TRUE(store_->setObjectBehaviour(kPrefix + "1.2.001r/b.zip", FakeStore::cutAfter(3)));
  (void)client().listAllObjects(kPrefix, "/", 3);
  (void)client().getObject(kPrefix + "1.2.001r/a.zip", tmp_.filePath("a.zip"));
  (void)client().getObject(kPrefix + "1.2.001r/b.zip", tmp_.filePath("b.zip"));
  (void)client().getObject(kPrefix + "missing", tmp_.filePath("c.zip"));
  pelmar::StorageConfig wrong = store_->config();
  // The wrong secret ends with the real one, so a log line or request that showed it would also be
  // found by the search for the real secret.
  wrong.accessKeySecret = "not-" + wrong.accessKeySecret;
  (void)ObjectStoreClient(wrong).listObjects({kPrefix, "/", QString(), 0});

  const std::string secret = store_->options().accessKeySecret.toStdString();
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(secret), std::string::npos);
  const QByteArray requests = store_->requestLogText();
  EXPECT_GE(store_->requests().size(), 6);
  EXPECT_FALSE(requests.contains(store_->options().accessKeySecret.toUtf8()));
  for (const auto& r : store_->requests()) {
    // The header names the key id in clear, followed by a signature; the secret goes into the
    // signature but is not sent.
    EXPECT_TRUE(r.headers.value("Authorization").startsWith("OSS LTAI-test-key:"));
    EXPECT_FALSE(r.headers.value("Date").isEmpty());
  }
}

TEST_F(ObjectStore, HttpsPeersAreVerified) {
  // A second store with a CA of its own that nobody trusted.
  FakeStore stranger;
  ASSERT_TRUE(stranger.running()) << stranger.failure().toStdString();
  stranger.putObject("x.txt", "x");
  const auto got = ObjectStoreClient(stranger.config()).getObject("x.txt", tmp_.filePath("x.txt"));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error.code, pelmar::kErrNetwork);
  // Status 0 stands for no HTTP reply at all: the connection fails on the certificate.
  EXPECT_EQ(got.error.httpStatus, 0);
  EXPECT_FALSE(QFile::exists(tmp_.filePath("x.txt")));
  // An empty log shows that the client broke off before sending a request, so no signed header
  // reached the unknown peer.
  EXPECT_TRUE(stranger.requests().isEmpty());

  // The trusted store answered over https.
  ASSERT_TRUE(client().listObjects({kPrefix, "/", QString(), 0}).ok);
  EXPECT_EQ(store_->requests().last().scheme, "https");
}

TEST_F(ObjectStore, EndpointsAndConfiguration) {
  pelmar::StorageConfig c = store_->config(false);  // plain http on loopback: accepted
  EXPECT_TRUE(c.endpoint.startsWith("http://127.0.0.1:"));
  ASSERT_TRUE(ObjectStoreClient(c).listObjects({kPrefix, "/", QString(), 0}).ok);
  EXPECT_EQ(store_->requests().last().scheme, "http");

  c.endpoint = "http://storage.example.com";  // plain http elsewhere: refused
  EXPECT_EQ(ObjectStoreClient(c).listObjects({}).error.code, pelmar::kErrConfiguration);
  c = store_->config();
  c.accessKeySecret.clear();
  EXPECT_EQ(ObjectStoreClient(c).listObjects({}).error.code, pelmar::kErrConfiguration);
  c = store_->config();
  // A scheme without a host is refused in the same way, here through getObject.
  c.endpoint = "https://";
  EXPECT_EQ(ObjectStoreClient(c).getObject("k", tmp_.filePath("k")).error.code,
            pelmar::kErrConfiguration);
}

TEST_F(ObjectStore, StorageIniRoundTripOwnerOnly) {
  const QString ini = tmp_.filePath("storage.ini");
  ASSERT_TRUE(store_->writeStorageIni(ini));
  // Qt can report the rights of the current user as well as those of the owner. Masking out the
  // user bits leaves a comparison that fails on any group or other right, or on an execute bit.
  EXPECT_EQ(QFile::permissions(ini) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QString problem;
  const auto c = pelmar::readStorageConfig(ini, &problem);
  ASSERT_TRUE(c.has_value()) << problem.toStdString();
  EXPECT_EQ(c->endpoint, store_->httpsEndpoint());
  EXPECT_EQ(c->bucket, "software-update-bucket");
  EXPECT_EQ(c->accessKeySecret, store_->options().accessKeySecret);
  ASSERT_TRUE(ObjectStoreClient(*c).listObjects({kPrefix, "/", QString(), 0}).ok);

  {
    QFile f(tmp_.filePath("partial.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This file has neither a secret nor a bucket, and the problem text is expected to name the
    // secret. It is created with default permissions, unlike the file from writeStorageIni, and so
    // should bring the warning checked below.
    f.write("[storage]\nendpoint=https://oss.example\naccess_key_id=abc\n");
  }
  LogCapture log;
  EXPECT_FALSE(pelmar::readStorageConfig(tmp_.filePath("partial.ini"), &problem).has_value());
  EXPECT_EQ(problem, "storage.ini lacks storage/access_key_secret");
  EXPECT_TRUE(log.contains(google::GLOG_WARNING, "readable by its owner only"));
  EXPECT_FALSE(pelmar::readStorageConfig(tmp_.filePath("none.ini"), &problem).has_value());
  // A missing file gets a text of its own, distinct from a file that lacks a key.
  EXPECT_EQ(problem, "There isn't storage.ini !");
}

TEST(Signature, MatchesTheServiceFormula) {
  // Vector computed independently (Python hmac) from the service's documented example request.
  const QByteArray text = pelmar::stringToSign(
      "PUT", "ODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=", "text/html",
      "Thu, 17 Nov 2005 18:49:58 GMT",
      "x-oss-magic:abracadabra\nx-oss-meta-author:foo@example.com\n", "/oss-example/nelson");
  // Method, content digest, type and date each end with a line break. The header block brings its
  // own last line break, so the resource follows without another.
  EXPECT_EQ(text,
            "PUT\nODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=\ntext/html\n"
            "Thu, 17 Nov 2005 18:49:58 GMT\nx-oss-magic:abracadabra\n"
            "x-oss-meta-author:foo@example.com\n/oss-example/nelson");
  // The text is compared before the signature because a single wrong byte in it changes the whole
  // signature without showing where the mistake is.
  EXPECT_EQ(pelmar::requestSignature("OtxrzxIsfpFjA7SwPzILwy8Bw21TLhquhboDYROV", text),
            "fV5fq7DPwNbrrig7nvUSZIVyruI=");
}

}  // namespace
