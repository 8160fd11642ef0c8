#pragma once
// The device pickers of the main window's commands, answered as a user answers them: arm the
// watch, then run the command that opens the picker with exec().

#include "mainwindow/forms/TDestinationForm.h"
#include "mainwindow/forms/TMultiSelForm.h"
#include "ModalWindow.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <set>

namespace duvo::test {

// Chooses one record in the one-device picker and presses OK.
inline std::unique_ptr<ModalWatch> pickDevice(int record)
{
    return onNextModal<TDestinationForm>([record](TDestinationForm *f) {
        for (int row = 0; row < f->ListBox1->count(); ++row)
            if (f->recordIndexOf(row) == record)
                f->ListBox1->setCurrentRow(row);
        f->ListBox1Click();
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
}

// Checks the given records in the several-device picker (whose caption is checked when one
// is given) and presses OK.
inline std::unique_ptr<ModalWatch> pickDevices(std::set<int> records, const QString &caption = {})
{
    return onNextModal<TMultiSelForm>([records, caption](TMultiSelForm *f) {
        if (!caption.isEmpty())
            QCOMPARE(f->windowTitle(), caption);
        for (int row = 0; row < f->ListBox1->count(); ++row)
            if (records.count(f->recordIndexOf(row)))
                f->ListBox1->item(row)->setCheckState(Qt::Checked);
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
}

} // namespace duvo::test
