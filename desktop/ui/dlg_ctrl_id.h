// The control number of a control, as dialogs and notices use it. Controls
// that tell their parent something carry their number in the notice.
#pragma once

class DlgCtrlId {
 public:
  void SetDlgCtrlID(int id) { id_ = id; }
  int GetDlgCtrlID() const { return id_; }

 protected:
  ~DlgCtrlId() = default;

 private:
  int id_ = 0;
};
