// P2P: the interface's functions, answering EOS_NotConfigured until its model lands.
#include "sim_internal.h"

using namespace eos_sim::sim;

namespace {

EOS_EResult not_configured(const char *function, EOS_HP2P handle)
{
    Op op(function, handle, Iface::P2P);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_NotificationId no_subscription(const char *function, EOS_HP2P handle)
{
    Op op(function, handle, Iface::P2P);
    op.ret(EOS_EResult::EOS_NotConfigured);
    return EOS_INVALID_NOTIFICATIONID;
}

void no_removal(const char *function, EOS_HP2P handle, EOS_NotificationId id)
{
    Op op(function, handle, Iface::P2P);
    op.options({{"NotificationId", id}});
}

}  // namespace

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_SendPacket(EOS_HP2P Handle, const EOS_P2P_SendPacketOptions *)
{
    return not_configured("EOS_P2P_SendPacket", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetNextReceivedPacketSize(EOS_HP2P Handle, const EOS_P2P_GetNextReceivedPacketSizeOptions *, uint32_t *)
{
    return not_configured("EOS_P2P_GetNextReceivedPacketSize", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_ReceivePacket(EOS_HP2P Handle, const EOS_P2P_ReceivePacketOptions *, EOS_ProductUserId *, EOS_P2P_SocketId *,
                      uint8_t *, void *, uint32_t *)
{
    return not_configured("EOS_P2P_ReceivePacket", Handle);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionRequest(EOS_HP2P Handle, const EOS_P2P_AddNotifyPeerConnectionRequestOptions *, void *,
                                       EOS_P2P_OnIncomingConnectionRequestCallback)
{
    return no_subscription("EOS_P2P_AddNotifyPeerConnectionRequest", Handle);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionRequest(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    no_removal("EOS_P2P_RemoveNotifyPeerConnectionRequest", Handle, NotificationId);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionEstablished(EOS_HP2P Handle, const EOS_P2P_AddNotifyPeerConnectionEstablishedOptions *,
                                           void *, EOS_P2P_OnPeerConnectionEstablishedCallback)
{
    return no_subscription("EOS_P2P_AddNotifyPeerConnectionEstablished", Handle);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionEstablished(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    no_removal("EOS_P2P_RemoveNotifyPeerConnectionEstablished", Handle, NotificationId);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionInterrupted(EOS_HP2P Handle, const EOS_P2P_AddNotifyPeerConnectionInterruptedOptions *,
                                           void *, EOS_P2P_OnPeerConnectionInterruptedCallback)
{
    return no_subscription("EOS_P2P_AddNotifyPeerConnectionInterrupted", Handle);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionInterrupted(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    no_removal("EOS_P2P_RemoveNotifyPeerConnectionInterrupted", Handle, NotificationId);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionClosed(EOS_HP2P Handle, const EOS_P2P_AddNotifyPeerConnectionClosedOptions *, void *,
                                      EOS_P2P_OnRemoteConnectionClosedCallback)
{
    return no_subscription("EOS_P2P_AddNotifyPeerConnectionClosed", Handle);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionClosed(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    no_removal("EOS_P2P_RemoveNotifyPeerConnectionClosed", Handle, NotificationId);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_AcceptConnection(EOS_HP2P Handle, const EOS_P2P_AcceptConnectionOptions *)
{
    return not_configured("EOS_P2P_AcceptConnection", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_CloseConnection(EOS_HP2P Handle, const EOS_P2P_CloseConnectionOptions *)
{
    return not_configured("EOS_P2P_CloseConnection", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_CloseConnections(EOS_HP2P Handle, const EOS_P2P_CloseConnectionsOptions *)
{
    return not_configured("EOS_P2P_CloseConnections", Handle);
}

EOS_DECLARE_FUNC(void)
EOS_P2P_QueryNATType(EOS_HP2P Handle, const EOS_P2P_QueryNATTypeOptions *, void *ClientData,
                     const EOS_P2P_OnQueryNATTypeCompleteCallback CompletionDelegate)
{
    Op op("EOS_P2P_QueryNATType", Handle, Iface::P2P, ClientData);
    start_async<EOS_P2P_OnQueryNATTypeCompleteInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured, {});
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_GetNATType(EOS_HP2P Handle, const EOS_P2P_GetNATTypeOptions *, EOS_ENATType *)
{
    return not_configured("EOS_P2P_GetNATType", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_SetRelayControl(EOS_HP2P Handle, const EOS_P2P_SetRelayControlOptions *)
{
    return not_configured("EOS_P2P_SetRelayControl", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetRelayControl(EOS_HP2P Handle, const EOS_P2P_GetRelayControlOptions *, EOS_ERelayControl *)
{
    return not_configured("EOS_P2P_GetRelayControl", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_SetPortRange(EOS_HP2P Handle, const EOS_P2P_SetPortRangeOptions *)
{
    return not_configured("EOS_P2P_SetPortRange", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetPortRange(EOS_HP2P Handle, const EOS_P2P_GetPortRangeOptions *, uint16_t *, uint16_t *)
{
    return not_configured("EOS_P2P_GetPortRange", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_SetPacketQueueSize(EOS_HP2P Handle, const EOS_P2P_SetPacketQueueSizeOptions *)
{
    return not_configured("EOS_P2P_SetPacketQueueSize", Handle);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetPacketQueueInfo(EOS_HP2P Handle, const EOS_P2P_GetPacketQueueInfoOptions *, EOS_P2P_PacketQueueInfo *)
{
    return not_configured("EOS_P2P_GetPacketQueueInfo", Handle);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyIncomingPacketQueueFull(EOS_HP2P Handle, const EOS_P2P_AddNotifyIncomingPacketQueueFullOptions *,
                                         void *, EOS_P2P_OnIncomingPacketQueueFullCallback)
{
    return no_subscription("EOS_P2P_AddNotifyIncomingPacketQueueFull", Handle);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyIncomingPacketQueueFull(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    no_removal("EOS_P2P_RemoveNotifyIncomingPacketQueueFull", Handle, NotificationId);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_ClearPacketQueue(EOS_HP2P Handle, const EOS_P2P_ClearPacketQueueOptions *)
{
    return not_configured("EOS_P2P_ClearPacketQueue", Handle);
}
