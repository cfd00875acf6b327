/*
 * Checks that the program's version text is four dotted numbers, starting with the project's major
 * number and ending with its tweak number.
 */
#include "core/version.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "version_number.h"

TEST(ProgramVersionText, IsFourDottedNumbersFromTheProjectVersion)
{
    const QString text = QString::fromLatin1(vyr::ProgramVersionText());
    // The anchors make any extra prefix or suffix fail.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QString::number(VYR_VERSION_MAJOR) + "."));
    EXPECT_TRUE(text.endsWith("." + QString::number(VYR_VERSION_TWEAK)));
}
