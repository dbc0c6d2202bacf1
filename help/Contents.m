% sparsepix: sparse-graph components, array data addresses and per-pixel kernel smoothing
% Version 1.6.0 04-Jan-2027
%   island_labels      - Connected components of the stored pattern of a sparse matrix.
%   dataaddr           - Address of an array's real data, as hexadecimal text.
%   kernel_bank_smooth - Smooth an image with a per-pixel choice of kernel.
