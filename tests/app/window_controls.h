/*
 * Gives tests typed pointers to the main window's child objects. Each accessor passes a fixed
 * object name and the expected class to control(), which searches the window's object tree on
 * every call and throws instead of returning null, so callers use the result unchecked. The window
 * still owns what is returned: a pointer must not be deleted by the caller or used after the
 * window is destroyed.
 */
#pragma once

// The main window's controls, found by the object names that the layout
// gives them, as the tests and benchmarks reach them: the window keeps its
// widgets to itself.
#include "app/bevels.h"
#include "app/drivebox.h"
#include "app/listviews.h"
#include "app/speedbutton.h"
#include "app/spinedit.h"
#include "app/unti_main.h"
#include "controls/GradBack.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <stdexcept>
#include <string>

namespace windowcontrols {

// The window's child of that name and type; throws when there is none.
template <class T>
T* control(const Tfrm_UZ_main& w, const char* name)
{
    // The search goes by name alone, through all levels of children, and the cast then checks the
    // class. Searching for QObject lets the same template find widgets, actions, timers and
    // sockets. If two objects shared a name, only the one found first would be tested against T.
    T* found = dynamic_cast<T*>(w.findChild<QObject*>(QString::fromLatin1(name)));
    // dynamic_cast passes a null through, so a missing name and an object of another class both
    // end here with the same message.
    if (!found)
        throw std::logic_error(std::string("the window has no control ") + name);
    return found;
}

// The accessors are plain functions in a header, so they need inline to be included by several
// source files without duplicate definitions.
inline TBevelPanel* pnl_Filez(const Tfrm_UZ_main& w)
{
    return control<TBevelPanel>(w, "pnl_Filez");
}

inline TBevelPanel* pnl_Ctrls(const Tfrm_UZ_main& w)
{
    return control<TBevelPanel>(w, "pnl_Ctrls");
}

inline TGradBack* GradBack2(const Tfrm_UZ_main& w)
{
    return control<TGradBack>(w, "GradBack2");
}

inline TGradBack* gb_CurrentDirectory(const Tfrm_UZ_main& w)
{
    return control<TGradBack>(w, "gb_CurrentDirectory");
}

inline QLabel* Image1(const Tfrm_UZ_main& w)
{
    return control<QLabel>(w, "Image1");
}

inline QLabel* Image2(const Tfrm_UZ_main& w)
{
    return control<QLabel>(w, "Image2");
}

inline QLabel* lbl_Version(const Tfrm_UZ_main& w)
{
    return control<QLabel>(w, "lbl_Version");
}

inline QLabel* Label1(const Tfrm_UZ_main& w)
{
    return control<QLabel>(w, "Label1");
}

inline QLabel* Label2(const Tfrm_UZ_main& w)
{
    return control<QLabel>(w, "Label2");
}

// The string must match the object name letter for letter, spelling included. A mismatch still
// compiles and shows only as the exception at run time.
inline QLabel* lbl_CurrenDir(const Tfrm_UZ_main& w)
{
    return control<QLabel>(w, "lbl_CurrenDir");
}

inline QLabel* lbl_MaxThreads(const Tfrm_UZ_main& w)
{
    return control<QLabel>(w, "lbl_MaxThreads");
}

inline TDriveComboBox* dcb_Drive(const Tfrm_UZ_main& w)
{
    return control<TDriveComboBox>(w, "dcb_Drive");
}

inline TExplorerListView* lv_FileExplorer(const Tfrm_UZ_main& w)
{
    return control<TExplorerListView>(w, "lv_FileExplorer");
}

inline TJobListView* lv_Files(const Tfrm_UZ_main& w)
{
    return control<TJobListView>(w, "lv_Files");
}

inline TSpeedButton* btn_AddFile(const Tfrm_UZ_main& w)
{
    return control<TSpeedButton>(w, "btn_AddFile");
}

inline TSpeedButton* btn_RemoveFile(const Tfrm_UZ_main& w)
{
    return control<TSpeedButton>(w, "btn_RemoveFile");
}

inline TSpeedButton* btn_Comprez(const Tfrm_UZ_main& w)
{
    return control<TSpeedButton>(w, "btn_Comprez");
}

inline TSpeedButton* btn_Abort(const Tfrm_UZ_main& w)
{
    return control<TSpeedButton>(w, "btn_Abort");
}

inline TSpeedButton* btn_UTdir(const Tfrm_UZ_main& w)
{
    return control<TSpeedButton>(w, "btn_UTdir");
}

inline TSpeedButton* btn_Exit(const Tfrm_UZ_main& w)
{
    return control<TSpeedButton>(w, "btn_Exit");
}

inline TRxSpinEdit* se_MaxThreads(const Tfrm_UZ_main& w)
{
    return control<TRxSpinEdit>(w, "se_MaxThreads");
}

inline QMenu* pm_FileExplorer(const Tfrm_UZ_main& w)
{
    return control<QMenu>(w, "pm_FileExplorer");
}

inline QMenu* pm_Files(const Tfrm_UZ_main& w)
{
    return control<QMenu>(w, "pm_Files");
}

inline QAction* Addfiles1(const Tfrm_UZ_main& w)
{
    return control<QAction>(w, "Addfiles1");
}

inline QAction* Refreshdirectory1(const Tfrm_UZ_main& w)
{
    return control<QAction>(w, "Refreshdirectory1");
}

inline QAction* Removefiles1(const Tfrm_UZ_main& w)
{
    return control<QAction>(w, "Removefiles1");
}

inline QAction* Removeallfiles1(const Tfrm_UZ_main& w)
{
    return control<QAction>(w, "Removeallfiles1");
}

inline QAction* UseMossvanesowncompressor1(const Tfrm_UZ_main& w)
{
    return control<QAction>(w, "UseMossvanesowncompressor1");
}

// A timer is no widget, but it is found like one as long as the window is among its QObject
// ancestors.
inline QTimer* tmr_VerCheck(const Tfrm_UZ_main& w)
{
    return control<QTimer>(w, "tmr_VerCheck");
}

inline QTcpSocket* cs_VerCheck(const Tfrm_UZ_main& w)
{
    return control<QTcpSocket>(w, "cs_VerCheck");
}

// The job buttons of slot 1 to 9, btn_t1 to btn_t9.
inline std::array<TSpeedButton*, jobs::kSlotCount> SlotButtons(const Tfrm_UZ_main& w)
{
    // Index k holds the button of slot k + 1, so buttons[0] is btn_t1 and buttons[8] is btn_t9.
    // The first button not found throws out of the loop, so a returned array has no null entries.
    std::array<TSpeedButton*, jobs::kSlotCount> buttons{};
    for (std::size_t k = 0; k < buttons.size(); ++k)
        buttons[k] = control<TSpeedButton>(w, ("btn_t" + std::to_string(k + 1)).c_str());
    return buttons;
}

} // namespace windowcontrols
