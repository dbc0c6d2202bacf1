% sparsepix: sparse-graph components, array data addresses and per-pixel kernel smoothing
% Version 1.4.0 19-Dec-2026
%   island_labels      - Connected components of the stored pattern of a sparse matrix.
%   dataaddr           - Address of an array's real data, as hexadecimal text.
%   kernel_bank_smooth - Smooth an image with a per-pixel choice of kernel.
