// The host's base for devices that talk to their equipment over the network.
#ifndef LVC_HOST_SMDSOCKETDEVICE_H  // not #pragma once: see host/abi-probe/HostAbiProbe.cpp
#define LVC_HOST_SMDSOCKETDEVICE_H

#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>

#include "SMDVDevice.h"

class SMDSocketDevice : public SMDVDevice {
public:
    SMDSocketDevice();
    ~SMDSocketDevice() override;

    // slot 12
    int Init(std::weak_ptr<SMDController> controller, unsigned int id,
             const Json::Value& config) override;
    // slot 23
    virtual int process(int socket, unsigned char* data, int len);
    // slot 24
    virtual int process_data(int socket, unsigned char* data, int len) = 0;
    // slot 25
    virtual void OnConnected(int socket);
    // slot 26
    virtual int RefreshStatus();
    // slot 27
    virtual int StartSocket(const std::string& address, unsigned short port);
    // slot 28
    virtual void CloseSocket(int socket);
    // slot 29: sends on socketId through slot 30
    virtual int SendSocketData(const unsigned char* data, unsigned int size);
    // slot 30
    virtual int SendSocketData(int socket, const unsigned char* data, unsigned int size);
    // slot 31: sends on socketId through slot 32
    virtual int SendSocketData(const std::vector<boost::asio::const_buffer>& buffers);
    // slot 32
    virtual int SendSocketData(int socket, const std::vector<boost::asio::const_buffer>& buffers);

    int socketId = -1;
};

#endif  // LVC_HOST_SMDSOCKETDEVICE_H
