#pragma once

class QDialog;
class QDialogButtonBox;

// "OK" and "Cancel" for `dialog`, wired to accept and reject. Owned by the dialog; the caller
// places it in its layout.
QDialogButtonBox* CreateOkCancelButtons(QDialog* dialog);
