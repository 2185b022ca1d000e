// SPDX-License-Identifier: GPL-3.0-or-later
// The photo of the main window's record: camera, display, import and delete.
#include "MainWindowFixture.h"
#include "RecordPhoto.h"
#include "StoredPhotoCases.h"
#include "app/ReportPrinting.h"
#include "photo/JpegCodec.h"
#include "photo/PhotoBox.h"
#include "photo/TestPatternCamera.h"
#include "store/Statement.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tervalo;

namespace {

// A camera that cannot be had, or one that starts and never sends a frame.
class BrokenCamera : public photo::Camera
{
  public:
    // `starts` chooses the failure: false makes start() throw, true lets it succeed so that the
    // error comes from currentFrame().
    explicit BrokenCamera(bool starts) : m_starts(starts) {}
    void start(QWidget*, const QRect&) override
    {
        if (!m_starts)
            throw photo::CameraError("没有找到摄像头。");
        // Reached only when start() did not throw, so a camera that could not be had never reports
        // itself as running.
        m_running = true;
    }
    QImage currentFrame() override { throw photo::CameraError("摄像头没有送来画面，照片未保存。"); }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

  private:
    bool m_starts;
    bool m_running = false;
};

// Gives a small JPEG of one colour, so a test can tell photos apart by their bytes or by a single
// pixel.
QByteArray jpegOf(const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return photo::encodeJpeg(image);
}

class RecordPhotoTest : public tervalo::testing::MainWindowFixture
{
  protected:
    QPushButton* cameraButton() { return form().cameraButton(); }
    photo::PhotoBox* box() { return form().photoBox(); }
    // The same button opens the camera on the first click and takes the still on the second.
    void click() { QTest::mouseClick(cameraButton(), Qt::LeftButton); }
    void load(const QString& serial) { window->loadRecord(serial); }
    // Writes straight to the table, past the window, and takes any value as the photo so that
    // unreadable ones can be stored too.
    void storePhoto(const char* serial, const QVariant& pic)
    {
        db->insert({{QStringLiteral("SerialNo"), QString::fromLatin1(serial)},
                    {QStringLiteral("Name"), QStringLiteral("有照片")},
                    {QStringLiteral("PIC"), pic}});
    }
};

// Follows one still the whole way: camera session, dataset, photo box, and finally the table after
// Save.
TEST_F(RecordPhotoTest, TwoClicksPutAStillIntoTheRecord)
{
    start();
    EXPECT_EQ(cameraButton()->text(), QStringLiteral("拍照"));
    click();
    EXPECT_EQ(cameraButton()->text(), QStringLiteral("保存"));
    EXPECT_TRUE(window->cameraSessionActive());
    auto* preview = window->findChild<QWidget*>(QStringLiteral("cameraPreview"));
    ASSERT_NE(preview, nullptr);
    // At the hidden panel's rectangle taken in the window's client coordinates,
    // on the entry panel so that it scrolls with the photo box.
    EXPECT_EQ(preview->parentWidget(), &form());
    EXPECT_EQ(QRect(preview->mapTo(window.get(), QPoint(0, 0)), preview->size()), QRect(784, 172, 161, 133));
    // Runs the event loop until the preview is really on screen or the wait times out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }));
    click();
    EXPECT_EQ(cameraButton()->text(), QStringLiteral("拍照"));
    EXPECT_FALSE(window->cameraSessionActive());
    // The preview widget is gone after the second click, not merely hidden.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("cameraPreview")), nullptr);

    const QByteArray pic = value("PIC").toByteArray();
    // Every JPEG starts with the bytes FF D8, so this shows that the picture was encoded before it
    // went into the record.
    EXPECT_TRUE(pic.startsWith("\xFF\xD8"));
    // The still has the camera's full frame size, not the 161 by 133 of the preview.
    EXPECT_EQ(photo::decodeJpeg(pic).size(), photo::TestPatternCamera::FrameSize);
    EXPECT_TRUE(box()->hasImage());
    EXPECT_TRUE(messages.shown.empty());
    // The still reaches the table only through Save.
    EXPECT_EQ(db->rowCount(), 0);
    type("Name", QStringLiteral("张三"));
    type("Sex", QStringLiteral("男"));
    type("BirthDate", QStringLiteral("1990-1-1"));
    QTest::mouseClick(form().saveButton(), Qt::LeftButton);
    // The stored bytes equal those the dataset held, so saving does not encode the picture again.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"PIC\" FROM \"tblTervalo\"")).toByteArray(), pic);
    EXPECT_FALSE(box()->hasImage()); // the next blank record
}

// The camera session is not tied to the record it was opened on; the still goes to the record that
// is current at the second click.
TEST_F(RecordPhotoTest, NewBetweenTheClicksPutsThePhotoIntoTheNewRecord)
{
    start();
    type("Name", QStringLiteral("甲"));
    click();
    QTest::mouseClick(form().newButton(), Qt::LeftButton);
    EXPECT_EQ(cameraButton()->text(), QStringLiteral("保存"));
    type("Name", QStringLiteral("乙"));
    click();
    EXPECT_EQ(value("Name").toString(), QStringLiteral("乙"));
    EXPECT_TRUE(value("PIC").toByteArray().startsWith("\xFF\xD8"));
}

// A still replaces the stored photo in the dataset only, and the Edit state shows that the change
// still waits for Save.
TEST_F(RecordPhotoTest, ALoadedRecordTakesANewPhotoIntoEditState)
{
    storePhoto("24030401", jpegOf(Qt::red));
    start();
    load(QStringLiteral("24030401"));
    click();
    click();
    EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Edit);
    EXPECT_NE(value("PIC").toByteArray(), jpegOf(Qt::red));
}

TEST_F(RecordPhotoTest, NoCameraGivesAMessageAndChangesNothing)
{
    // Set before start(), because the window that uses the factory is made there.
    cameraFactory = [] { return std::make_unique<BrokenCamera>(false); };
    start();
    click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("摄像头")));
    EXPECT_EQ(cameraButton()->text(), QStringLiteral("拍照"));
    EXPECT_FALSE(window->cameraSessionActive());
    EXPECT_FALSE(value("PIC").isValid());
}

// The first click succeeds and the second fails, so the one message belongs to the missing frame.
// The session has to end all the same, with the button back to 拍照 and the camera stopped.
TEST_F(RecordPhotoTest, AFrameThatNeverComesStoresNothing)
{
    cameraFactory = [] { return std::make_unique<BrokenCamera>(true); };
    start();
    click();
    click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(cameraButton()->text(), QStringLiteral("拍照"));
    EXPECT_FALSE(value("PIC").isValid());
    EXPECT_FALSE(box()->hasImage());
    EXPECT_FALSE(window->recordPhoto().camera().isRunning());
}

TEST_F(RecordPhotoTest, TheBoxAlwaysShowsTheCurrentRecordsPhoto)
{
    // The length is given because the literal begins with a zero byte; without it QByteArray would
    // stop there and be empty.
    storePhoto("24030401", QByteArray("\x00\x01", 2) + jpegOf(Qt::blue)); // bytes in front of the image
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030402")},
                {QStringLiteral("Name"), QStringLiteral("无照片")}});
    start();
    EXPECT_FALSE(box()->hasImage());
    load(QStringLiteral("24030401"));
    ASSERT_TRUE(box()->hasImage());
    // JPEG is lossy, so the pixel is only required to be strongly blue and not exactly 255.
    EXPECT_EQ(QColor(box()->image().pixel(10, 10)).blue() > 200, true);
    load(QStringLiteral("24030402"));
    // The record without a photo has to empty the box; otherwise the previous person's picture
    // would stay beside the wrong data.
    EXPECT_FALSE(box()->hasImage());
    load(QStringLiteral("24030401"));
    QTest::mouseClick(form().newButton(), Qt::LeftButton);
    EXPECT_FALSE(box()->hasImage());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordPhotoTest, ACorruptPhotoLoadsTheRecordWithAnEmptyBoxAndOneMessage)
{
    // Begins like a JPEG but ends after 40 bytes, so a check of the first bytes alone would let it
    // pass. The other case is no JPEG at all.
    QByteArray broken = jpegOf(Qt::green).left(40);
    broken[20] = 0;
    for (const QByteArray& pic : {QByteArray("no picture at all"), broken}) {
        // Names the failing case by its first eight bytes in hex, as the bytes themselves may not
        // be printable.
        SCOPED_TRACE(pic.left(8).toHex().toStdString());
        db->exec(QStringLiteral("DELETE FROM \"tblTervalo\""));
        storePhoto("24030401", pic);
        // The window is made in the first round only; the second round loads its bad photo into a
        // window that has already reported one.
        if (!window)
            start();
        messages.shown.clear();
        load(QStringLiteral("24030401"));
        EXPECT_EQ(text("Name"), QStringLiteral("有照片"));
        EXPECT_FALSE(box()->hasImage());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
        // The window is on the loaded record, not on a new one, although the photo failed.
        EXPECT_FALSE(window->entryMode());
    }
}

TEST_F(RecordPhotoTest, APhotoImportedFromAFileIsStoredAsTheCameraStoresIt)
{
    start();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("照片.png"));
    // A PNG with an alpha channel, so the import has to convert the format; the size of 200 by 150
    // must survive.
    QImage image(200, 150, QImage::Format_ARGB32);
    image.fill(QColor(200, 100, 50));
    ASSERT_TRUE(image.save(path));
    // The scripted messages hand this path over in place of a file dialog.
    messages.fileToOpen = path;
    window->recordPhoto().importFromFile();
    const QByteArray pic = value("PIC").toByteArray();
    ASSERT_TRUE(pic.startsWith("\xFF\xD8"));
    EXPECT_EQ(photo::decodeJpeg(pic).size(), QSize(200, 150));
    EXPECT_TRUE(box()->hasImage());

    // Deleting asks first; only Yes deletes.
    messages.answers = {ui::Answer::No, ui::Answer::Yes};
    // Takes the No, so the photo stays; the second call takes the Yes and leaves the column
    // without a value.
    window->recordPhoto().deletePhoto();
    EXPECT_TRUE(value("PIC").isValid());
    window->recordPhoto().deletePhoto();
    EXPECT_FALSE(value("PIC").isValid());
    EXPECT_FALSE(box()->hasImage());

    // This file was never written, so reading it fails: an error is shown and the column stays
    // empty.
    messages.fileToOpen = dir.filePath(QStringLiteral("nothing.png"));
    messages.shown.clear();
    window->recordPhoto().importFromFile();
    EXPECT_EQ(messages.shown.back().kind, ui::MessageKind::Error);
    EXPECT_FALSE(value("PIC").isValid());
}

// Runs every stored photo case through the window and through the print pages, and expects both to
// agree on whether it can be read and on the picture itself.
TEST_F(RecordPhotoTest, TheWindowShowsWhatThePaperPrints)
{
    const auto cases = tervalo::testing::storedPhotoCases();
    // The case index becomes a two-digit ending: 0 gives 24030401 and 9 gives 24030410. The
    // pointer from qPrintable lasts until the end of the full statement, which covers the call.
    for (size_t i = 0; i < cases.size(); ++i)
        storePhoto(qPrintable(QStringLiteral("240304%1").arg(i + 1, 2, 10, QLatin1Char('0'))),
                   cases[i].value);
    start();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        messages.shown.clear();
        load(QStringLiteral("240304%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(box()->hasImage(), cases[i].readable);
        // One message for a photo the window cannot show, none otherwise.
        EXPECT_EQ(messages.shown.size(), cases[i].readable ? 0u : 1u);
        const auto pages = app::recordDatasetPages(window->recordDataset());
        const report::PagePointer page = pages->page(0);
        const auto photo = std::find_if(page->items.begin(), page->items.end(),
                                        [](const report::PageItem& item) { return item.element == "photo"; });
        // Guards the uses of `photo` below, which must not touch the end iterator.
        ASSERT_NE(photo, page->items.end());
        // An unreadable photo is still an item on the page, of a kind of its own, and is not left
        // out.
        EXPECT_EQ(photo->kind, cases[i].readable ? report::PageItem::Kind::Picture
                                                 : report::PageItem::Kind::BrokenPicture);
        if (cases[i].readable) {
            // Compares the image contents, so paper and screen must have decoded the stored bytes
            // alike.
            EXPECT_EQ(photo->picture, box()->image());
        }
        EXPECT_EQ(messages.shown.size(), cases[i].readable ? 0u : 1u); // preparing says nothing again
    }
}

} // namespace
