/*
 * P2P interface types: socket ids, packet options, connection notifications, NAT type, relay
 * control, port range and packet queues.
 * Part of the EOS SDK stand-in (SDK names and layouts).
 */
#ifndef EOS_P2P_TYPES_H_INCLUDED
#define EOS_P2P_TYPES_H_INCLUDED

#include "eos_common.h"

/* The struct behind this handle is only declared, never defined, so callers can hold an EOS_HP2P
   only as a pointer. It comes from EOS_Platform_GetP2PInterface and is passed as the first
   argument of every EOS_P2P_* function. */
EXTERN_C typedef struct EOS_P2PHandle* EOS_HP2P;

/* Bytes of payload one EOS_P2P_SendPacket may carry. */
#define EOS_P2P_MAX_PACKET_SIZE 1170
/* Socket ids that may be open with one remote user. */
#define EOS_P2P_MAX_CONNECTIONS 32
/* A queue limit of 0: the queue may grow without bound. */
#define EOS_P2P_MAX_QUEUE_SIZE_UNLIMITED 0

/* Size of SocketName, terminator included: names are 1 to 32 characters of A-Z a-z 0-9 - _ space + = . */
#define EOS_P2P_SOCKETID_SOCKETNAME_SIZE 33

/* Callers put this in SocketId.ApiVersion. Each options struct below pairs with its own
   *_API_LATEST constant, filled in the same way. */
#define EOS_P2P_SOCKETID_API_LATEST 1

/* SocketName is a terminated string, so a 32-character name fills all 33 bytes. Options and
   callback infos refer to a socket through a const pointer to this struct rather than holding one
   inline. */
EOS_STRUCT(EOS_P2P_SocketId, (
	int32_t ApiVersion;
	char SocketName[EOS_P2P_SOCKETID_SOCKETNAME_SIZE];
));

/* Reliability is chosen per packet. In the simulator's LinkSettings, only unreliable packets can
   be lost or duplicated; a lost reliable attempt is sent again and counted as resent in
   LinkCounters. */
EOS_ENUM(EOS_EPacketReliability,
	EOS_PR_UnreliableUnordered = 0,
	EOS_PR_ReliableUnordered = 1,
	EOS_PR_ReliableOrdered = 2
);

/* An account's NAT type as a query reports it. The simulator's P2PAccount uses EOS_NAT_Moderate
   when no nat_type is set, and restore_link goes through a relay when the two NAT types leave no
   direct path. */
EOS_ENUM(EOS_ENATType,
	EOS_NAT_Unknown = 0,
	EOS_NAT_Open = 1,
	EOS_NAT_Moderate = 2,
	EOS_NAT_Strict = 3
);

/* A P2PAccount without relay_control uses EOS_RC_AllowRelays, and a value set through
   EOS_P2P_SetRelayControl wins over the world's setting. */
EOS_ENUM(EOS_ERelayControl,
	EOS_RC_NoRelays = 0,
	EOS_RC_AllowRelays = 1,
	EOS_RC_ForceRelays = 2
);

/* The simulator's restore_link re-establishes interrupted connections with EOS_CET_Reconnection; a
   first establishment is a new connection. */
EOS_ENUM(EOS_EConnectionEstablishedType,
	EOS_CET_NewConnection = 0,
	EOS_CET_Reconnection = 1
);

/* Tells whether an established connection is direct or relayed; eos_sim::p2p_network reports the
   same choice for a pair of accounts. */
EOS_ENUM(EOS_ENetworkConnectionType,
	EOS_NCT_NoConnection = 0,
	EOS_NCT_DirectConnection = 1,
	EOS_NCT_RelayedConnection = 2
);

/* In the simulator, an accepted connection the peer never accepts closes with EOS_CCR_TimedOut
   after connect_timeout_ticks. An interrupted one that is not restored closes with
   EOS_CCR_ConnectionClosed after reconnect_timeout_ticks, and p2p_close can produce any reason. */
EOS_ENUM(EOS_EConnectionClosedReason,
	EOS_CCR_Unknown = 0,
	EOS_CCR_ClosedByLocalUser = 1,
	EOS_CCR_ClosedByPeer = 2,
	EOS_CCR_TimedOut = 3,
	EOS_CCR_TooManyConnections = 4,
	EOS_CCR_InvalidMessage = 5,
	EOS_CCR_InvalidData = 6,
	EOS_CCR_ConnectionFailed = 7,
	EOS_CCR_ConnectionClosed = 8,
	EOS_CCR_NegotiationFailed = 9,
	EOS_CCR_UnexpectedError = 10
);

#define EOS_P2P_SENDPACKET_API_LATEST 3

/* Data must point to DataLengthBytes bytes, at most EOS_P2P_MAX_PACKET_SIZE (1170). Each packet
   also carries SocketId, Channel and Reliability, and a scripted echo peer sends the packet back
   with those same three. */
EOS_STRUCT(EOS_P2P_SendPacketOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
	uint8_t Channel;
	uint32_t DataLengthBytes;
	const void* Data;
	EOS_Bool bAllowDelayedDelivery;
	EOS_EPacketReliability Reliability;
	EOS_Bool bDisableAutoAcceptConnection;
));

#define EOS_P2P_GETNEXTRECEIVEDPACKETSIZE_API_LATEST 2

/* The size reported here lets a caller size the buffer it passes to EOS_P2P_ReceivePacket. A
   smaller buffer gets only the packet's first bytes, while the packet is still popped. */
EOS_STRUCT(EOS_P2P_GetNextReceivedPacketSizeOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const uint8_t* RequestedChannel;
));

#define EOS_P2P_RECEIVEPACKET_API_LATEST 2

/* MaxDataSizeBytes is the capacity of OutData. For example, a 100-byte packet received with a
   value of 64 yields 64 bytes, and the last 36 are lost with the popped packet. */
EOS_STRUCT(EOS_P2P_ReceivePacketOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	uint32_t MaxDataSizeBytes;
	const uint8_t* RequestedChannel;
));

#define EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST 1

EOS_STRUCT(EOS_P2P_AddNotifyPeerConnectionRequestOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const EOS_P2P_SocketId* SocketId;
));

/* ClientData is the pointer given to AddNotifyPeerConnectionRequest. Accepting the request means
   passing the same LocalUserId, RemoteUserId and SocketId to EOS_P2P_AcceptConnection. */
EOS_STRUCT(EOS_P2P_OnIncomingConnectionRequestInfo, (
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
));

/* Like every notification, this callback runs only inside EOS_Platform_Tick. */
EOS_DECLARE_CALLBACK(EOS_P2P_OnIncomingConnectionRequestCallback, const EOS_P2P_OnIncomingConnectionRequestInfo* Data);

#define EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST 1

EOS_STRUCT(EOS_P2P_AddNotifyPeerConnectionEstablishedOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const EOS_P2P_SocketId* SocketId;
));

/* ConnectionType separates a first connection from one restored after an interruption; NetworkType
   says whether traffic goes directly or through a relay. */
EOS_STRUCT(EOS_P2P_OnPeerConnectionEstablishedInfo, (
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
	EOS_EConnectionEstablishedType ConnectionType;
	EOS_ENetworkConnectionType NetworkType;
));

EOS_DECLARE_CALLBACK(EOS_P2P_OnPeerConnectionEstablishedCallback, const EOS_P2P_OnPeerConnectionEstablishedInfo* Data);

#define EOS_P2P_ADDNOTIFYPEERCONNECTIONINTERRUPTED_API_LATEST 1

EOS_STRUCT(EOS_P2P_AddNotifyPeerConnectionInterruptedOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const EOS_P2P_SocketId* SocketId;
));

/* After this notification, the connection is either established again (with EOS_CET_Reconnection)
   or closed once the simulator's reconnect timeout passes. */
EOS_STRUCT(EOS_P2P_OnPeerConnectionInterruptedInfo, (
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
));

EOS_DECLARE_CALLBACK(EOS_P2P_OnPeerConnectionInterruptedCallback, const EOS_P2P_OnPeerConnectionInterruptedInfo* Data);

#define EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST 1

EOS_STRUCT(EOS_P2P_AddNotifyPeerConnectionClosedOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const EOS_P2P_SocketId* SocketId;
));

/* Delivered by the PeerConnectionClosed notification. */
EOS_STRUCT(EOS_P2P_OnRemoteConnectionClosedInfo, (
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
	EOS_EConnectionClosedReason Reason;
));

EOS_DECLARE_CALLBACK(EOS_P2P_OnRemoteConnectionClosedCallback, const EOS_P2P_OnRemoteConnectionClosedInfo* Data);

#define EOS_P2P_ACCEPTCONNECTION_API_LATEST 1

/* The same call either answers a pending request from RemoteUserId or asks that peer for a
   connection on this socket. */
EOS_STRUCT(EOS_P2P_AcceptConnectionOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
));

#define EOS_P2P_CLOSECONNECTION_API_LATEST 1

/* A null SocketId closes every socket with RemoteUserId, not just one. */
EOS_STRUCT(EOS_P2P_CloseConnectionOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
));

#define EOS_P2P_CLOSECONNECTIONS_API_LATEST 1

/* Unlike EOS_P2P_CloseConnectionOptions, there is no RemoteUserId, so every peer of LocalUserId on
   SocketId is closed. */
EOS_STRUCT(EOS_P2P_CloseConnectionsOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const EOS_P2P_SocketId* SocketId;
));

#define EOS_P2P_QUERYNATTYPE_API_LATEST 1

EOS_STRUCT(EOS_P2P_QueryNATTypeOptions, (
	int32_t ApiVersion;
));

/* Once a query completes, EOS_P2P_GetNATType stops answering EOS_NotFound and reports the type
   from the last completed query. */
EOS_STRUCT(EOS_P2P_OnQueryNATTypeCompleteInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ENATType NATType;
));

EOS_DECLARE_CALLBACK(EOS_P2P_OnQueryNATTypeCompleteCallback, const EOS_P2P_OnQueryNATTypeCompleteInfo* Data);

#define EOS_P2P_GETNATTYPE_API_LATEST 1

EOS_STRUCT(EOS_P2P_GetNATTypeOptions, (
	int32_t ApiVersion;
));

#define EOS_P2P_SETRELAYCONTROL_API_LATEST 1

EOS_STRUCT(EOS_P2P_SetRelayControlOptions, (
	int32_t ApiVersion;
	EOS_ERelayControl RelayControl;
));

#define EOS_P2P_GETRELAYCONTROL_API_LATEST 1

EOS_STRUCT(EOS_P2P_GetRelayControlOptions, (
	int32_t ApiVersion;
));

#define EOS_P2P_SETPORTRANGE_API_LATEST 1

/* Port 0 lets the system choose, and then MaxAdditionalPortsToTry must be 0. */
EOS_STRUCT(EOS_P2P_SetPortRangeOptions, (
	int32_t ApiVersion;
	uint16_t Port;
	uint16_t MaxAdditionalPortsToTry;
));

#define EOS_P2P_GETPORTRANGE_API_LATEST 1

EOS_STRUCT(EOS_P2P_GetPortRangeOptions, (
	int32_t ApiVersion;
));

#define EOS_P2P_SETPACKETQUEUESIZE_API_LATEST 1

/* A value of 0 (EOS_P2P_MAX_QUEUE_SIZE_UNLIMITED) lets that queue grow without bound. */
EOS_STRUCT(EOS_P2P_SetPacketQueueSizeOptions, (
	int32_t ApiVersion;
	uint64_t IncomingPacketQueueMaxSizeBytes;
	uint64_t OutgoingPacketQueueMaxSizeBytes;
));

#define EOS_P2P_GETPACKETQUEUEINFO_API_LATEST 1

EOS_STRUCT(EOS_P2P_GetPacketQueueInfoOptions, (
	int32_t ApiVersion;
));

/* Filled by EOS_P2P_GetPacketQueueInfo; nothing to release. */
EOS_STRUCT(EOS_P2P_PacketQueueInfo, (
	uint64_t IncomingPacketQueueMaxSizeBytes;
	uint64_t IncomingPacketQueueCurrentSizeBytes;
	uint64_t IncomingPacketQueueCurrentPacketCount;
	uint64_t OutgoingPacketQueueMaxSizeBytes;
	uint64_t OutgoingPacketQueueCurrentSizeBytes;
	uint64_t OutgoingPacketQueueCurrentPacketCount;
));

#define EOS_P2P_ADDNOTIFYINCOMINGPACKETQUEUEFULL_API_LATEST 1

EOS_STRUCT(EOS_P2P_AddNotifyIncomingPacketQueueFullOptions, (
	int32_t ApiVersion;
));

/* OverflowPacket* describe the packet that did not fit. In the simulator's LinkCounters such a
   packet counts as dropped, not delivered. */
EOS_STRUCT(EOS_P2P_OnIncomingPacketQueueFullInfo, (
	void* ClientData;
	uint64_t PacketQueueMaxSizeBytes;
	uint64_t PacketQueueCurrentSizeBytes;
	EOS_ProductUserId OverflowPacketLocalUserId;
	uint8_t OverflowPacketChannel;
	uint32_t OverflowPacketSizeBytes;
));

EOS_DECLARE_CALLBACK(EOS_P2P_OnIncomingPacketQueueFullCallback, const EOS_P2P_OnIncomingPacketQueueFullInfo* Data);

#define EOS_P2P_CLEARPACKETQUEUE_API_LATEST 1

/* Clears both the incoming and outgoing queues, but only for this exact (local user, peer, socket)
   triple. */
EOS_STRUCT(EOS_P2P_ClearPacketQueueOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId RemoteUserId;
	const EOS_P2P_SocketId* SocketId;
));

#endif /* EOS_P2P_TYPES_H_INCLUDED */
