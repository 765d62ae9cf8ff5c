// The host's controller; devices only hold a weak reference to it.
#pragma once

class SMDController {
public:
    virtual ~SMDController();
};
